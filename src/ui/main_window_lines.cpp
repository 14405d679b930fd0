// The line list and the latency tests of Tfrmmain: the subsystems it hands over to, the
// views it gives them over its controls, and the handlers of the area bar, the search,
// the tree, its menu, the refresh and both tests.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QTreeView>
#include <stdexcept>

#include "holders/text_holder.h"
#include "lines/line_list_controller.h"
#include "lines/line_tree_model.h"
#include "netconfig/network_configurator.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "service/client_state.h"
#include "service/endpoints.h"
#include "ui/area_bar.h"
#include "ui/main_window.h"
#include "ui/main_window_options.h"
#include "ui/single_latency_window.h"
#include "ui/ui_context.h"

namespace norvak::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

platform::Platform& Tfrmmain::ports() {
    // The window works on the program's ports only: a missing one stops the start.
    platform::Platform* bundle = context_.ports;
    std::string missing = bundle ? "" : "all";
    if (bundle) {
        auto check = [&missing](const auto& port, const char* name) {
            if (!port) missing += (missing.empty() ? "" : ", ") + std::string(name);
        };
        check(bundle->pinger, "pinger");
        check(bundle->routes, "routes");
        check(bundle->dns, "dns");
        check(bundle->clock, "clock");
        check(bundle->random, "random");
        check(bundle->hostResolver, "hostResolver");
        check(bundle->dialUp, "dialUp");
        check(bundle->services, "services");
        check(bundle->browserData, "browserData");
    }
    if (!missing.empty())
        throw std::logic_error("the main window was started without these ports: " + missing);
    return *bundle;
}

void Tfrmmain::createSubsystems() {
    service::ClientState& state = context_.state;
    platform::Platform& bundle = ports();
    store_ = std::make_unique<settings::SettingsStore>(context_.registry, clientSettings_,
                                                       state.UiLanguage);
    options_ = std::make_unique<MainWindowOptions>(*this);
    network_ = std::make_unique<netconfig::NetworkConfigurator>(*bundle.routes, *bundle.dns);
    batch_ = std::make_unique<lines::BatchLatencyProbe>(*lineModel_, *bundle.pinger,
                                                        state.UiLanguage, *this);
    lineList_ = std::make_unique<lines::LineListController>(
        state, *store_, *lineModel_, *this, [this] { return batch_->speedTestRunning(); });
    Form1 = std::make_unique<TForm1>(state.UiLanguage, this);
    single_ = std::make_unique<lines::SingleLatencyProbe>(state, *bundle.pinger, *this, *Form1);
    Form1->setProbe(single_.get());
    // The batch test owns Timer1 (2000 ms, created stopped).
    Timer1 = &batch_->Timer1();
    Timer1->setObjectName("Timer1");
    lineModel_->setSortStateListener([this](int column, bool ascending) {
        vt1->header()->setSortIndicator(column,
                                        ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}

settings::MainOptionsView& Tfrmmain::mainOptions() {
    return *options_;
}

void Tfrmmain::connectLineControls() {
    sb->setClickHandler([this](int title) { areaClick(title); });
    connect(linenamesearch, &QPushButton::clicked, this, &Tfrmmain::linenamesearchClick);
    linenametxt->installEventFilter(this);
    vt1->installEventFilter(this);
    vt1->viewport()->installEventFilter(this);  // right-clicks keep the highlight
    connect(vt1, &QTreeView::clicked, this, &Tfrmmain::vt1Click);
    connect(vt1, &QTreeView::doubleClicked, this, &Tfrmmain::vt1Click);
    // The focused row is drawn apart: repaint when the focus moves.
    connect(vt1->selectionModel(), &QItemSelectionModel::currentRowChanged, vt1->viewport(),
            [this] { vt1->viewport()->update(); });
    connect(vt1->header(), &QHeaderView::sectionClicked, this, &Tfrmmain::vt1HeaderClick);
    connect(vt1, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& at) { linemenu->popup(vt1->viewport()->mapToGlobal(at)); });
    connect(N17, &QAction::triggered, this, &Tfrmmain::cesuClick);
    connect(N19, &QAction::triggered, this, &Tfrmmain::N19Click);
    connect(cesu, &QPushButton::clicked, this, &Tfrmmain::cesuClick);
    connect(btn_speed, &QPushButton::clicked, this, &Tfrmmain::btn_speedClick);
    connect(N14, &QAction::triggered, this, &Tfrmmain::RefreshLineList);
}

// Handlers.

void Tfrmmain::areaClick(int title) {
    lineList_->areaClick(title);
}

void Tfrmmain::linenamesearchClick() {
    lineList_->linenamesearchClick();
}

void Tfrmmain::vt1Click() {
    lineList_->vt1Click();
}

void Tfrmmain::vt1HeaderClick(int column) {
    lineList_->vt1HeaderClick(column);
}

void Tfrmmain::N19Click() {
    lineList_->N19Click();
}

void Tfrmmain::cesuClick() {
    single_->cesuClick();
}

void Tfrmmain::btn_speedClick() {
    batch_->btn_speedClick();
}

void Tfrmmain::Timer1Timer() {
    batch_->Timer1Timer();
}

void Tfrmmain::stopBatchLatencyTest() {
    batch_->stopSpeedTest();
}

void Tfrmmain::RefreshLineList() {
    const service::ClientState& state = context_.state;
    const std::string url =
        service::hostUrl(
            state.primaryHost,
            service::languageVariant(service::paths::kLineListRefresh, state.UiLanguage.load())) +
        service::lineListQuery(state.viewKey, state.userName);
    const std::string text = holders::downloadText(context_.http, url);
    processPendingEvents();
    lineList_->applyRefreshedLineList(text);
}

// LineListView.

namespace {

// Replaces a selector's items in one step, with nothing selected: a list of 20,000 lines
// costs one model reset instead of 20,000 insertions.
void setItems(QComboBox* box, const std::vector<std::string>& names) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) items.push_back(qs(name));
    auto* model = qobject_cast<QStringListModel*>(box->model());
    if (!model) {
        model = new QStringListModel(box);
        box->setModel(model);
    }
    model->setStringList(items);
    box->setCurrentIndex(-1);
}

}  // namespace

void Tfrmmain::setAreaItems(const std::vector<std::string>& names) {
    setItems(AreaTxt2, names);
}

void Tfrmmain::setAreaIndex(int index) {
    AreaTxt2->setCurrentIndex(index >= 0 && index < AreaTxt2->count() ? index : -1);
}

int Tfrmmain::areaIndex() const {
    return AreaTxt2->currentIndex();
}

void Tfrmmain::setAreaTitles(const std::vector<std::string>& names) {
    sb->setTitles(names);
}

void Tfrmmain::setAreaTitleStyle(int title, lines::AreaTitleStyle style) {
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

void Tfrmmain::setLineItems(const std::vector<std::string>& names) {
    setItems(IPAddrTxt, names);
}

void Tfrmmain::setLineIndex(int index) {
    IPAddrTxt->setCurrentIndex(index >= 0 && index < IPAddrTxt->count() ? index : -1);
}

int Tfrmmain::lineIndex() const {
    return IPAddrTxt->currentIndex();
}

void Tfrmmain::focusLineSelector() {
    IPAddrTxt->setFocus();
}

std::string Tfrmmain::searchText() const {
    return linenametxt->text().toStdString();
}

void Tfrmmain::setSearchText(const std::string& text) {
    linenametxt->setText(qs(text));
}

int Tfrmmain::focusedRow() const {
    const QModelIndex current = vt1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void Tfrmmain::setFocusedRow(int row) {
    if (row < 0 || row >= lineModel_->lineCount()) {
        vt1->setCurrentIndex({});
        return;
    }
    vt1->setCurrentIndex(lineModel_->index(row, 0));
}

void Tfrmmain::setLineLabel(const std::string& text) {
    linelabel->setText(qs(text));
}

void Tfrmmain::showInformation(const std::string& text) {
    // The dialogs port has no information icon of its own: the plain box serves.
    context_.dialogs.message(applicationTitle(), text);
}

void Tfrmmain::showMessage(const std::string& text) {
    context_.dialogs.message(applicationTitle(), text);
}

void Tfrmmain::showWarning(const std::string& text) {
    context_.dialogs.warning(applicationTitle(), text);
}

void Tfrmmain::copyToClipboard(const std::string& text) {
    QApplication::clipboard()->setText(qs(text));
}

// BatchLatencyView and SingleLatencyHost.

std::string Tfrmmain::btnSpeedCaption() const {
    return btn_speed->text().toStdString();
}

void Tfrmmain::setBtnSpeedCaption(const std::string& caption) {
    btn_speed->setText(qs(caption));
}

std::string Tfrmmain::lineSelectorText() const {
    return IPAddrTxt->currentText().toStdString();
}

std::string Tfrmmain::areaSelectorText() const {
    return AreaTxt2->currentText().toStdString();
}

void Tfrmmain::setCesuEnabled(bool enabled) {
    cesu->setEnabled(enabled);
}

void Tfrmmain::processPendingEvents() {
    QApplication::processEvents();
}

}  // namespace norvak::ui
