#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lines/batch_latency_probe.h"
#include "lines/line_list_view.h"
#include "lines/single_latency_probe.h"
#include "settings/languages.h"

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTimer;
class QTreeView;

namespace norvak::lines {
class LineListController;
class LineTreeModel;
}  // namespace norvak::lines
namespace norvak::platform {
class Pinger;
}
namespace norvak::settings {
class SettingsStore;
}

namespace norvak::ui {

class AreaBar;
class TForm1;
class Tfrmmain;
struct UiContext;

// The line list and the latency tests of the main window: their controls (built into the
// window's client area, so they keep their names there), the line tree's model, the line
// list controller, both latency probes and the single test window. It is the view those
// subsystems see, and it holds the handlers of the area bar, the search, the tree, its
// menu, the refresh and both tests.
class MainWindowLines : public QObject,
                        public lines::LineListView,
                        public lines::BatchLatencyView,
                        public lines::SingleLatencyHost {
  public:
    MainWindowLines(Tfrmmain& window, UiContext& context);
    ~MainWindowLines() override;

    // The controls, each built at its place in the window's layout order, which is the
    // order the focus moves in.
    void buildAreaBar(QWidget* client);                          // sb
    void buildLineSelector(QGroupBox* group);                    // sLabel3, IPAddrTxt, cesu
    void buildSearchAndTree(QGroupBox* group, QWidget* client);  // btn_speed .. vt1
    void buildLineLabel(QFrame* panel);                          // linelabel
    void buildHiddenAreaSelector(QWidget* client);               // AreaTxt2, never shown
    void buildAreaStore(QWidget* client, int x);                 // AreaTxt, beyond the right edge
    void buildLineMenu();                                        // linemenu: N17, N18, N19

    // The subsystems, once the settings store exists. The controls' signals reach the
    // handlers through the window's wiring (Tfrmmain::connectSignals).
    void createSubsystems(settings::SettingsStore& store, platform::Pinger& pinger);

    lines::LineTreeModel& lineTree() { return *lineModel_; }
    lines::LineListController& lineList() { return *lineList_; }
    lines::BatchLatencyProbe& batchLatency() { return *batch_; }
    TForm1& singleLatencyWindow() { return *Form1; }

    // Handlers.
    void areaClick(int title);  // a title of the area bar sb
    void linenamesearchClick();
    void vt1Click();  // also the double click
    void vt1HeaderClick(int column);
    void N19Click();   // "复制线路名称"
    void cesuClick();  // also N17
    void btn_speedClick();
    void Timer1Timer();
    void RefreshLineList();               // N14 "刷新线路"
    void lineSelectorChanged();           // IPAddrTxt's selection
    void showLineMenu(const QPoint& at);  // linemenu, at a point of vt1
    // The line tree's placeholder: in the tree's place while it shows no line, saying why:
    // the line list has none (use the refresh), or the search found none in the area.
    void updatePlaceholder();
    // linelabel names the line a connect would use: "当前节点：" + the line selector's
    // text, whenever the selection changes, while `follows` allows it (not while a
    // connection is made or up: the label then names the connection's line).
    void setLineLabelFollowsSelector(std::function<bool()> follows);
    void showSelectedLine();
    // Stops a running batch latency test (a link came up; the close sequence).
    void stopBatchLatencyTest();

    // LineListView
    void setAreaItems(const std::vector<std::string>& names) override;
    void setAreaIndex(int index) override;
    int areaIndex() const override;
    void setAreaTitles(const std::vector<std::string>& names) override;
    void setAreaTitleStyle(int title, lines::AreaTitleStyle style) override;
    void setLineItems(const std::vector<std::string>& names) override;
    void setLineIndex(int index) override;
    int lineIndex() const override;
    void focusLineSelector() override;
    std::string searchText() const override;
    void setSearchText(const std::string& text) override;
    int focusedRow() const override;
    void setFocusedRow(int row) override;
    void setLineLabel(const std::string& text) override;
    void showInformation(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void copyToClipboard(const std::string& text) override;
    // BatchLatencyView
    std::string btnSpeedCaption() const override;
    void setBtnSpeedCaption(const std::string& caption) override;
    std::string lineSelectorText() const override;
    // SingleLatencyHost
    std::string areaSelectorText() const override;
    void setCesuEnabled(bool enabled) override;
    void processPendingEvents() override;

    // Visible controls.
    AreaBar* sb = nullptr;
    QLabel* sLabel3 = nullptr;
    QComboBox* IPAddrTxt = nullptr;
    QPushButton* cesu = nullptr;
    QPushButton* btn_speed = nullptr;
    QLineEdit* linenametxt = nullptr;
    QPushButton* linenamesearch = nullptr;
    QTreeView* vt1 = nullptr;
    QLabel* linelabel = nullptr;
    // The area selector, never shown, and the area store beyond the right edge.
    QComboBox* AreaTxt2 = nullptr;
    QComboBox* AreaTxt = nullptr;
    // The tree's menu; N18 connects and belongs to the connection's handlers.
    QMenu* linemenu = nullptr;
    QAction *N17 = nullptr, *N18 = nullptr, *N19 = nullptr;
    QTimer* Timer1 = nullptr;       // the batch latency test's own timer
    QLabel* placeholder = nullptr;  // over vt1's viewport while it says why it is empty

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void nameLineInMenu();
    std::string applicationTitle() const;
    std::string wording(const settings::Wording& text) const;

    Tfrmmain& window_;
    UiContext& context_;
    lines::LineTreeModel* lineModel_ = nullptr;  // child of the window
    std::unique_ptr<lines::BatchLatencyProbe> batch_;
    std::unique_ptr<lines::LineListController> lineList_;
    std::unique_ptr<TForm1> Form1;  // the single test window, created hidden
    std::unique_ptr<lines::SingleLatencyProbe> single_;
    std::function<bool()> lineLabelFollows_;
    QString searchShown_;  // the text of the search the tree shows; empty: no search
};

}  // namespace norvak::ui
