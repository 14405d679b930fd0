// The line list and the latency tests of the main window: their controls, the subsystems
// they hand over to, the views over the controls, and the handlers of the area bar, the
// search, the tree, its menu, the refresh and both tests.
#include "ui/main_window_lines.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QTreeView>

#include "holders/text_holder.h"
#include "lines/line_list_controller.h"
#include "lines/line_order.h"
#include "lines/line_tree_model.h"
#include "platform/dialogs.h"
#include "service/client_state.h"
#include "service/endpoints.h"
#include "settings/languages.h"
#include "ui/area_bar.h"
#include "ui/exchange_runner.h"
#include "ui/line_delegate.h"
#include "ui/main_window.h"
#include "ui/main_window_texts.h"
#include "ui/single_latency_window.h"
#include "ui/ui_context.h"
#include "ui/widget_placement.h"
#include "ui/window_texts.h"

namespace norvak::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QAction* item(QMenu* menu, const char* name, const char* text) {
    QAction* action = menu->addAction(u(text));
    action->setObjectName(name);
    return action;
}

}  // namespace

MainWindowLines::MainWindowLines(Tfrmmain& window, UiContext& context)
    : window_(window), context_(context) {}

MainWindowLines::~MainWindowLines() = default;

// The title and every wording read UiLanguage at each call, so text built after a language change
// comes out in the new language.
std::string MainWindowLines::applicationTitle() const {
    return settings::applicationTitle(context_.state.UiLanguage.load());
}

std::string MainWindowLines::wording(const settings::Wording& text) const {
    return settings::PickWording(context_.state.UiLanguage.load(), text);
}

// Controls.

void MainWindowLines::buildAreaBar(QWidget* client) {
    // Its coordinates are the client area's; the bar runs the height of the line tree beside it.
    sb = place<AreaBar>(client, "sb", 1, 83, 102, 482);
    sb->setToolTip(u("选择你需要连接的国家或地区"));
}

// Its coordinates are relative to `group`, the dial controls' box, which must already exist; the
// selector, the single test button and its label sit on the box's first row.
void MainWindowLines::buildLineSelector(QGroupBox* group) {
    sLabel3 = placeLabel(group, "sLabel3", "线路：", 7, 22, 42);
    IPAddrTxt = place<QComboBox>(group, "IPAddrTxt", 49, 15, 234, 20);
    cesu = placeButton<QPushButton>(group, "cesu", "单个测速", 297, 15, 72, 21);
}

// Runs after buildLineSelector and the modes, so the batch test button, the search and the tree
// follow them in the focus order.
void MainWindowLines::buildSearchAndTree(QGroupBox* group, QWidget* client) {
    btn_speed = placeButton<QPushButton>(group, "btn_speed", "批量测速", 297, 42, 72, 21);

    linenametxt = place<QLineEdit>(client, "linenametxt", 105, 160, 324, 20);
    linenamesearch = placeButton<QPushButton>(client, "linenamesearch", "搜索", 434, 160, 50, 20);

    // The tree sorts through the line list's header click, never by Qt's own sorting.
    vt1 = place<QTreeView>(client, "vt1", 103, 187, 380, 378);
    // The model is parented to the window, not to the tree, so the window owns it;
    // createSubsystems and updatePlaceholder rely on lineModel_ existing from here on.
    lineModel_ = new lines::LineTreeModel(&window_);
    lineModel_->setObjectName("vt1Model");
    vt1->setModel(lineModel_);
    vt1->setItemDelegate(new LineDelegate(*vt1, lines::kDelayColumn));
    vt1->setColumnWidth(0, 200);
    vt1->setColumnWidth(1, 80);
    vt1->setColumnWidth(2, 75);
    vt1->setRootIsDecorated(false);
    vt1->setUniformRowHeights(true);
    vt1->setAllColumnsShowFocus(true);
    vt1->setSelectionBehavior(QAbstractItemView::SelectRows);
    vt1->setSelectionMode(QAbstractItemView::SingleSelection);
    vt1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vt1->setContextMenuPolicy(Qt::CustomContextMenu);
    vt1->header()->setFixedHeight(22);
    vt1->header()->setSectionsClickable(true);
    vt1->header()->setSectionsMovable(true);
    vt1->header()->setSortIndicatorShown(true);
    // The indicator starts on the model's sort column, ascending; the listener set in
    // createSubsystems keeps it in step with every later sort.
    vt1->header()->setSortIndicator(lineModel_->sortColumn(), Qt::AscendingOrder);

    // A child of the viewport, hidden until updatePlaceholder finds a reason to show one;
    // eventFilter refits it whenever the viewport is resized.
    placeholder = new QLabel(vt1->viewport());
    placeholder->setObjectName("vt1Placeholder");
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setWordWrap(true);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setForegroundRole(QPalette::PlaceholderText);
    placeholder->setVisible(false);
}

void MainWindowLines::buildLineLabel(QFrame* panel) {
    linelabel = placeLabel(panel, "linelabel", "", 156, 23, 176, 12);
}

void MainWindowLines::buildHiddenAreaSelector(QWidget* client) {
    AreaTxt2 = place<QComboBox>(client, "AreaTxt2", 0, 0, 100, 20);
    AreaTxt2->setVisible(false);
}

void MainWindowLines::buildAreaStore(QWidget* client, int x) {
    AreaTxt = place<QComboBox>(client, "AreaTxt", x, 380, 100, 20);
}

// Parented to the window, which owns it; showLineMenu renames its two line items before each
// popup.
void MainWindowLines::buildLineMenu() {
    linemenu = new QMenu(&window_);
    linemenu->setObjectName("linemenu");
    N17 = item(linemenu, "N17", "单个测速");
    N18 = item(linemenu, "N18", "启用连接");
    N19 = item(linemenu, "N19", "复制线路名称");
}

// Subsystems.

void MainWindowLines::createSubsystems(settings::SettingsStore& store, platform::Pinger& pinger) {
    // Needs buildSearchAndTree to have run, for lineModel_ and vt1. The order matters: batch_
    // comes first because the line list's callback asks it whether a speed test runs, and Form1
    // comes before single_, which is given a reference to it and then set as its probe.
    service::ClientState& state = context_.state;
    batch_ =
        std::make_unique<lines::BatchLatencyProbe>(*lineModel_, pinger, state.UiLanguage, *this);
    lineList_ = std::make_unique<lines::LineListController>(
        state, store, *lineModel_, *this, [this] { return batch_->speedTestRunning(); });
    Form1 = std::make_unique<TForm1>(state.UiLanguage, &window_);
    single_ = std::make_unique<lines::SingleLatencyProbe>(state, pinger, *this, *Form1);
    Form1->setProbe(single_.get());
    // The batch test owns Timer1 (2000 ms, created stopped).
    Timer1 = &batch_->Timer1();
    Timer1->setObjectName("Timer1");
    // The model reports each sort as a column and a direction, and the header's indicator is set
    // to match.
    lineModel_->setSortStateListener([this](int column, bool ascending) {
        vt1->header()->setSortIndicator(column,
                                        ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}

bool MainWindowLines::eventFilter(QObject* watched, QEvent* event) {
    // A right-click on the line tree opens the line menu without moving the highlight:
    // the menu acts on the line selector's line, which is the highlighted row.
    const QEvent::Type type = event->type();
    // A viewport resize refits the placeholder with a 12-pixel margin on each side, whether or not
    // it is shown.
    if (watched == vt1->viewport() && type == QEvent::Resize)
        placeholder->setGeometry(vt1->viewport()->rect().adjusted(12, 12, -12, -12));
    // Every right-button press, release and double-click on the viewport is swallowed, so the view
    // never gets to move the current row or the selection.
    if (watched == vt1->viewport() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // The search field keeps its Enter: it searches and never connects.
        if (enter && watched == linenametxt) {
            linenamesearchClick();
            return true;
        }
        // Enter on the tree is the window's Enter: it connects.
        if (enter && watched == vt1) {
            // Auto-repeated presses are swallowed without acting, so holding Enter down starts one
            // connect, not a stream of them.
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) window_.FormKeyPress(13);
            return true;
        }
    }
    // Every event not consumed above, including keys other than Enter, goes on to the watched
    // widget.
    return QObject::eventFilter(watched, event);
}

// Handlers.

void MainWindowLines::areaClick(int title) {
    // A new area replaces the shown lines, so a search is no longer what explains an empty tree.
    searchShown_.clear();
    lineList_->areaClick(title);
}

void MainWindowLines::linenamesearchClick() {
    // The text is read before the controller runs, so the placeholder names exactly what was
    // searched for.
    const QString searched = linenametxt->text();
    lineList_->linenamesearchClick();
    searchShown_ = searched;
    updatePlaceholder();
}

void MainWindowLines::vt1Click() {
    lineList_->vt1Click();
}

void MainWindowLines::vt1HeaderClick(int column) {
    lineList_->vt1HeaderClick(column);
}

void MainWindowLines::N19Click() {
    lineList_->N19Click();
}

void MainWindowLines::cesuClick() {
    single_->cesuClick();
}

void MainWindowLines::btn_speedClick() {
    batch_->btn_speedClick();
}

void MainWindowLines::Timer1Timer() {
    batch_->Timer1Timer();
}

void MainWindowLines::stopBatchLatencyTest() {
    batch_->stopSpeedTest();
}

void MainWindowLines::RefreshLineList() {
    const service::ClientState& state = context_.state;
    // The refresh address is the primary host with the language's variant of the refresh path,
    // followed by the query built from the view key and the user name.
    const std::string url =
        service::hostUrl(
            state.primaryHost,
            service::languageVariant(service::paths::kLineListRefresh, state.UiLanguage.load())) +
        service::lineListQuery(state.viewKey, state.userName);
    ExchangeRunner* runner = context_.exchanges;
    // With no exchange runner the count stays at 0 and the cancel check below is skipped.
    const unsigned long cancelsBefore = runner ? runner->cancelCount() : 0;
    // The download waits here; pending events are then processed so a cancel raised during the
    // wait is counted before the check. Example: a count of 4 before and 5 after means the refresh
    // was cancelled.
    const std::string text = holders::downloadText(context_.http, url);
    processPendingEvents();
    // Cleared on both paths: after a refresh, an empty tree is never blamed on an earlier search.
    searchShown_.clear();
    if (runner && runner->cancelCount() != cancelsBefore) {
        showMessage(wording(window_texts::kRefreshCancelled));  // the old list stays
        return;
    }
    lineList_->applyRefreshedLineList(text);
    updatePlaceholder();
}

// The items that act on a line name it: the line selector's, which the highlighted row
// selected. Without a line they are unavailable.
void MainWindowLines::nameLineInMenu() {
    // Both names are properties stored on each action, so the bare caption survives being replaced
    // by a text that names a line.
    constexpr const char* kCaption = "norvakCaption";  // the item's caption without the line
    constexpr const char* kShown = "norvakShown";      // what it was last given to show
    const QString line = IPAddrTxt->currentText();
    for (QAction* item : {N17, N18}) {
        // A language change since relabelled the item: its text is the caption again.
        const QString caption = item->text() == item->property(kShown).toString()
                                    ? item->property(kCaption).toString()
                                    : item->text();
        // An empty selector leaves the bare caption; otherwise the wording's two placeholders take
        // the caption and the line name, in that order.
        const QString shown = line.isEmpty()
                                  ? caption
                                  : qs(wording(window_texts::kMenuItemForLine)).arg(caption, line);
        item->setProperty(kCaption, caption);
        item->setProperty(kShown, shown);
        item->setText(shown);
    }
    // Each item is enabled only with a line selected and while its button is enabled, so the menu
    // can start nothing the buttons refuse.
    N17->setEnabled(!line.isEmpty() && cesu->isEnabled());
    N18->setEnabled(!line.isEmpty() && window_.form().btn_conn->isEnabled());
}

void MainWindowLines::lineSelectorChanged() {
    // With no predicate set, the label always follows the selector.
    if (!lineLabelFollows_ || lineLabelFollows_()) showSelectedLine();
}

void MainWindowLines::showLineMenu(const QPoint& at) {
    nameLineInMenu();
    linemenu->popup(vt1->viewport()->mapToGlobal(at));
}

void MainWindowLines::setLineLabelFollowsSelector(std::function<bool()> follows) {
    lineLabelFollows_ = std::move(follows);
}

void MainWindowLines::showSelectedLine() {
    linelabel->setText(qs(wording(main_texts::kLineLabelPrefix)) + IPAddrTxt->currentText());
}

void MainWindowLines::updatePlaceholder() {
    QString why;
    // Only an empty tree gets a reason: no areas at all means no lines were loaded; areas with a
    // shown search means nothing matched it. Areas without a search leave the placeholder hidden.
    if (lineModel_->lineCount() == 0) {
        if (context_.state.lineList.areas().empty())
            why = qs(wording(window_texts::kNoLines));
        else if (!searchShown_.isEmpty())
            why = qs(wording(window_texts::kNoLineMatches)).arg(searchShown_);
    }
    if (!why.isEmpty()) {
        placeholder->setText(why);
        placeholder->setGeometry(vt1->viewport()->rect().adjusted(12, 12, -12, -12));
    }
    placeholder->setVisible(!why.isEmpty());
}

// LineListView.

namespace {

// Replaces a selector's items in one step, with nothing selected: a list of 20,000 lines
// costs one model reset instead of 20,000 insertions.
void setItems(QComboBox* box, const std::vector<std::string>& names) {
    // Built in full before the model is touched; Qt's QList::reserve takes a qsizetype, hence the
    // cast.
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) items.push_back(qs(name));
    // The first call replaces the combo box's own model with a string list model; later calls find
    // and reuse that one.
    auto* model = qobject_cast<QStringListModel*>(box->model());
    if (!model) {
        model = new QStringListModel(box);
        box->setModel(model);
    }
    model->setStringList(items);
    // Nothing is left selected, so the caller chooses the index afterwards.
    box->setCurrentIndex(-1);
}

}  // namespace

void MainWindowLines::setAreaItems(const std::vector<std::string>& names) {
    setItems(AreaTxt2, names);
}

void MainWindowLines::setAreaIndex(int index) {
    // An index outside the items clears the selection: with 3 areas, 5 or -2 gives -1.
    AreaTxt2->setCurrentIndex(index >= 0 && index < AreaTxt2->count() ? index : -1);
}

int MainWindowLines::areaIndex() const {
    return AreaTxt2->currentIndex();
}

void MainWindowLines::setAreaTitles(const std::vector<std::string>& names) {
    sb->setTitles(names);
}

void MainWindowLines::setAreaTitleStyle(int title, lines::AreaTitleStyle style) {
    // Maps the line list's three title styles to the area bar's own, one for one.
    switch (style) {
        case lines::AreaTitleStyle::Regular:
            sb->setTitleStyle(title, AreaBar::Style::Regular);
            break;
        case lines::AreaTitleStyle::BoldNormal:
            sb->setTitleStyle(title, AreaBar::Style::Bold);
            break;
        case lines::AreaTitleStyle::BoldGreen:
            sb->setTitleStyle(title, AreaBar::Style::BoldGreen);
            break;
    }
}

void MainWindowLines::setLineItems(const std::vector<std::string>& names) {
    setItems(IPAddrTxt, names);
}

void MainWindowLines::setLineIndex(int index) {
    IPAddrTxt->setCurrentIndex(index >= 0 && index < IPAddrTxt->count() ? index : -1);
}

int MainWindowLines::lineIndex() const {
    return IPAddrTxt->currentIndex();
}

void MainWindowLines::focusLineSelector() {
    IPAddrTxt->setFocus();
}

std::string MainWindowLines::searchText() const {
    return linenametxt->text().toStdString();
}

void MainWindowLines::setSearchText(const std::string& text) {
    linenametxt->setText(qs(text));
}

int MainWindowLines::focusedRow() const {
    const QModelIndex current = vt1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MainWindowLines::setFocusedRow(int row) {
    // A row outside the model, such as -1 or the line count, clears the current index instead of
    // pointing at a missing row.
    if (row < 0 || row >= lineModel_->lineCount()) {
        vt1->setCurrentIndex({});
        return;
    }
    vt1->setCurrentIndex(lineModel_->index(row, 0));
}

void MainWindowLines::setLineLabel(const std::string& text) {
    linelabel->setText(qs(text));
}

void MainWindowLines::showInformation(const std::string& text) {
    // The dialogs port has no information icon of its own: the plain box serves.
    context_.dialogs.message(applicationTitle(), text);
}

void MainWindowLines::showMessage(const std::string& text) {
    context_.dialogs.message(applicationTitle(), text);
}

void MainWindowLines::copyToClipboard(const std::string& text) {
    QApplication::clipboard()->setText(qs(text));
}

// BatchLatencyView and SingleLatencyHost.

std::string MainWindowLines::btnSpeedCaption() const {
    return btn_speed->text().toStdString();
}

void MainWindowLines::setBtnSpeedCaption(const std::string& caption) {
    btn_speed->setText(qs(caption));
}

std::string MainWindowLines::lineSelectorText() const {
    return IPAddrTxt->currentText().toStdString();
}

std::string MainWindowLines::areaSelectorText() const {
    return AreaTxt2->currentText().toStdString();
}

void MainWindowLines::setCesuEnabled(bool enabled) {
    cesu->setEnabled(enabled);
}

void MainWindowLines::processPendingEvents() {
    // Runs queued events before returning, so handlers such as a cancel or a button click can run
    // inside the caller; RefreshLineList uses this to see a cancel made during its download.
    QApplication::processEvents();
}

}  // namespace norvak::ui
