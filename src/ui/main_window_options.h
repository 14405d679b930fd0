#pragma once

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace norvak::settings {
class MainOptionsView;
}

namespace norvak::ui {

class Tfrmmain;

// The options group sGroupBox1 of the main window: it builds and holds the group's
// controls, and is the view the settings store loads, checks and saves them through
// (storeView()); the change-IP hot key and the warnings are the window's.
class MainWindowOptions {
  public:
    explicit MainWindowOptions(Tfrmmain& window);
    ~MainWindowOptions();

    // The group, at its place in the client area, in the order the focus moves in.
    void buildGroup(QWidget* client);

    settings::MainOptionsView& storeView() { return *storeView_; }

    QGroupBox* sGroupBox1 = nullptr;
    QCheckBox* aclcheck = nullptr;
    QLabel* sLabel6 = nullptr;
    QLineEdit* acltime = nullptr;
    QLabel* sLabel7 = nullptr;
    QCheckBox* shortcutkeycheck = nullptr;
    QComboBox* shortcutname = nullptr;
    QCheckBox* acldelcheck = nullptr;
    QCheckBox* redialcheck = nullptr;
    QLabel* sLabel8 = nullptr;
    QLineEdit* redialtime = nullptr;
    QLabel* sLabel9 = nullptr;
    QCheckBox* stoplocalcheck = nullptr;

  private:
    std::unique_ptr<settings::MainOptionsView> storeView_;
};

}  // namespace norvak::ui
