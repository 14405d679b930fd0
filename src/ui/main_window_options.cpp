// The options group of the main window: its controls and the settings store's view of them.
#include "ui/main_window_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

// Converts the edit's QString to a std::string for the store.
std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The group's values as texts and ticks; warnings and the hot key go to the window.
class OptionsStoreView final : public settings::MainOptionsView {
  public:
    // Holds references only: it is made in MainWindowOptions' constructor, before buildGroup, and
    // each accessor dereferences a control pointer, so the store may use it only after buildGroup
    // has run.
    OptionsStoreView(MainWindowOptions& options, Tfrmmain& window) : o_(options), window_(window) {}

    bool aclcheck() const override { return o_.aclcheck->isChecked(); }
    void setAclcheck(bool ticked) override { o_.aclcheck->setChecked(ticked); }
    std::string acltime() const override { return text(o_.acltime); }
    void setAcltime(const std::string& value) override {
        o_.acltime->setText(QString::fromStdString(value));
    }
    bool shortcutkeycheck() const override { return o_.shortcutkeycheck->isChecked(); }
    void setShortcutkeycheck(bool ticked) override { o_.shortcutkeycheck->setChecked(ticked); }
    // Since shortcutname is editable, this can be any typed text, not only one of its listed keys.
    std::string shortcutname() const override {
        return o_.shortcutname->currentText().toStdString();
    }
    // On the editable combo box this sets the edit text, so a value outside the list is shown as
    // it stands.
    void setShortcutname(const std::string& value) override {
        o_.shortcutname->setCurrentText(QString::fromStdString(value));
    }
    bool acldelcheck() const override { return o_.acldelcheck->isChecked(); }
    void setAcldelcheck(bool ticked) override { o_.acldelcheck->setChecked(ticked); }
    bool redialcheck() const override { return o_.redialcheck->isChecked(); }
    void setRedialcheck(bool ticked) override { o_.redialcheck->setChecked(ticked); }
    std::string redialtime() const override { return text(o_.redialtime); }
    void setRedialtime(const std::string& value) override {
        o_.redialtime->setText(QString::fromStdString(value));
    }
    bool stoplocalcheck() const override { return o_.stoplocalcheck->isChecked(); }
    void setStoplocalcheck(bool ticked) override { o_.stoplocalcheck->setChecked(ticked); }

    // Warnings and the hot key's registration go on to the window; the view itself only reads and
    // writes the controls.
    void showWarning(const std::string& message) override { window_.showWarning(message); }
    void SetHotKeyClick(unsigned virtualKey) override { window_.SetHotKeyClick(virtualKey); }
    void ReleaseHotKey() override { window_.ReleaseHotKey(); }

  private:
    MainWindowOptions& o_;
    Tfrmmain& window_;
};

}  // namespace

// The view only keeps the reference to *this here; the controls it reads are created later by
// buildGroup.
MainWindowOptions::MainWindowOptions(Tfrmmain& window)
    : storeView_(std::make_unique<OptionsStoreView>(*this, window)) {}

MainWindowOptions::~MainWindowOptions() = default;

// Coordinates are relative to the client area and to sGroupBox1. The edits start with the texts
// 180 and 30, whose lower limits the tooltips name, while the values stay text for the store to
// check.
void MainWindowOptions::buildGroup(QWidget* client) {
    sGroupBox1 = place<QGroupBox>(client, "sGroupBox1", 488, 148, 300, 118);
    aclcheck = placeButton<QCheckBox>(sGroupBox1, "aclcheck", "启用自动换IP", 8, 16, 130, 20);
    sLabel6 = placeLabel(sGroupBox1, "sLabel6", "时间间隔:", 150, 19, 62);
    acltime = place<QLineEdit>(sGroupBox1, "acltime", 214, 16, 44, 20);
    acltime->setText("180");
    acltime->setToolTip(u("间隔时间不能小于30秒"));
    sLabel7 = placeLabel(sGroupBox1, "sLabel7", "秒", 262, 19, 34);
    shortcutkeycheck =
        placeButton<QCheckBox>(sGroupBox1, "shortcutkeycheck", "启用手工换IP热键", 8, 36, 140, 20);
    shortcutname = place<QComboBox>(sGroupBox1, "shortcutname", 150, 36, 70, 20);
    // The list is filled before the box becomes editable, and F6, its first entry, is the starting
    // choice.
    shortcutname->addItems({"F6", "F7", "F8", "F9", "F10", "F11", "F12", "HOME", "END"});
    shortcutname->setEditable(true);
    shortcutname->setCurrentText("F6");
    acldelcheck = placeButton<QCheckBox>(sGroupBox1, "acldelcheck", "自动清理IE缓存和Cookies", 8,
                                         56, 280, 20);
    redialcheck =
        placeButton<QCheckBox>(sGroupBox1, "redialcheck", "启用断线自动重拨", 8, 76, 140, 20);
    sLabel8 = placeLabel(sGroupBox1, "sLabel8", "重拨间隔时间:", 150, 79, 84);
    redialtime = place<QLineEdit>(sGroupBox1, "redialtime", 236, 76, 34, 20);
    redialtime->setText("30");
    redialtime->setToolTip(u("重拨间隔时间不能小于15秒"));
    sLabel9 = placeLabel(sGroupBox1, "sLabel9", "秒", 274, 79, 24);
    stoplocalcheck = placeButton<QCheckBox>(sGroupBox1, "stoplocalcheck",
                                            "断线状态时自动禁止本地网络(掉线断网)", 8, 96, 288, 20);
    // The tooltip puts its three numbered notes on separate lines with \n.
    stoplocalcheck->setToolTip(
        u("说明：\n1、当断开或无连接状态时，本机不能访问外网，仅能连接列表中的线路，当连接线路"
          "成功后才能访问外网\n2、当你在远程电脑或VPS上使用时，启用此功能可能会导致你无法远程"
          "连接你的电脑或VPS\n3、软件关闭后会自动恢复本地网络"));
}

}  // namespace norvak::ui
