#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "settings/settings_store.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace norvak::netconfig {
class DnsConfigurator;
}

namespace norvak::ui {

struct UiContext;

// TForm7, the advanced settings: the DNS servers applied while a tunnel is up and the tray
// option after a successful connection. Its creation loads the stored values into the
// controls and into ClientSettings (LoadAdvancedOptions), which is why one instance is
// created hidden at program start. Confirm writes the choice; cancel changes nothing.
class TForm7 : public QDialog, public settings::AdvancedOptionsView {
    Q_OBJECT
  public:
    // `dns` puts the adapter's own servers back when choice "1" is confirmed while the
    // client's servers are in effect; null before the network configuration exists.
    TForm7(UiContext& context, settings::ClientSettings& settings, std::function<bool()> connected,
           netconfig::DnsConfigurator* dns, QWidget* parent = nullptr);

    void FormShow();  // captions by language; the tray option locked while connected
    void sButton1Click();
    void sButton2Click();

    // The selected choice, "1" .. "6"; "" when none is selected.
    std::string selectedChoice() const;

    // AdvancedOptionsView
    void selectDnsChoice(const std::string& choice) override;
    void setDnsListText(const std::string& text) override;
    void setTaskmincheck(bool ticked) override;
    bool taskmincheck() const override;

    QGroupBox* sGroupBox5;
    QRadioButton* sRadioButton2;
    QRadioButton* sRadioButton3;
    QRadioButton* sRadioButton7;
    QRadioButton* sRadioButton4;
    QRadioButton* sRadioButton5;
    QRadioButton* sRadioButton6;
    QLineEdit* dnsiptxt;
    QGroupBox* sGroupBox4;
    QCheckBox* taskmincheckBox;  // the control named taskmincheck
    QPushButton* sButton1;
    QPushButton* sButton2;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildLayout();
    void fitToTexts();
    // The radio button of a choice, in choice order "1" .. "6".
    std::array<QRadioButton*, 6> choiceButtons() const;
    int language() const;

    UiContext& context_;
    settings::ClientSettings& settings_;
    std::function<bool()> connected_;
    netconfig::DnsConfigurator* dns_;
};

// What creating TForm7 hidden does to the settings (the stored DNS choice and tray option
// loaded into `settings`), without building its controls.
void loadAdvancedSettings(UiContext& context, settings::ClientSettings& settings);

// The server list of a fixed DNS choice ("2" .. "5"); "" for the others.
std::string fixedDnsServers(const std::string& choice);

}  // namespace norvak::ui
