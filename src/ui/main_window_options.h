#pragma once

#include "settings/settings_store.h"

namespace norvak::ui {

class Tfrmmain;

// The options group sGroupBox1 of the main window as the settings store sees it; the
// change-IP hot key is the window's.
class MainWindowOptions : public settings::MainOptionsView {
  public:
    explicit MainWindowOptions(Tfrmmain& window) : window_(window) {}

    bool aclcheck() const override;
    void setAclcheck(bool ticked) override;
    std::string acltime() const override;
    void setAcltime(const std::string& text) override;
    bool shortcutkeycheck() const override;
    void setShortcutkeycheck(bool ticked) override;
    std::string shortcutname() const override;
    void setShortcutname(const std::string& text) override;
    bool acldelcheck() const override;
    void setAcldelcheck(bool ticked) override;
    bool redialcheck() const override;
    void setRedialcheck(bool ticked) override;
    std::string redialtime() const override;
    void setRedialtime(const std::string& text) override;
    bool stoplocalcheck() const override;
    void setStoplocalcheck(bool ticked) override;

    void showWarning(const std::string& text) override;
    void SetHotKeyClick(unsigned virtualKey) override;
    void ReleaseHotKey() override;

  private:
    Tfrmmain& window_;
};

}  // namespace norvak::ui
