/*
 * Builds and runs the advanced settings window TForm7, and supplies two helpers for the same
 * settings. The constructor lays out the controls with Chinese texts, wires the two buttons, then
 * lets SettingsStore::LoadAdvancedOptions push the stored DNS choice and tray option into the
 * controls through the AdvancedOptionsView overrides. Each showing picks every caption again for
 * the current language, refits the layout to the new texts and locks the tray option while
 * connected. Confirm turns the checked radio button into a choice "1" to "6", updates
 * ClientSettings, writes the values under the current user's registry key and closes.
 * loadAdvancedSettings runs the same load against UnbuiltAdvancedOptions, so no window is needed.
 */
#include "ui/advanced_settings_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <exception>

#include "netconfig/dns_configurator.h"
#include "netconfig/dns_list.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "service/client_state.h"
#include "settings/languages.h"
#include "ui/screen_placement.h"
#include "ui/ui_context.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

using settings::Wording;

// Each Wording pairs a Chinese text (its chinese member) with an English one, and PickWording
// chooses between them by the language number.
constexpr Wording kCaption{"高级设置", "Advanced settings"};
constexpr Wording kConfirm{"确认", "OK"};
constexpr Wording kCancel{"取消", "Cancel"};
constexpr Wording kOtherGroup{"其它", "Other"};
constexpr Wording kTrayOption{"连接成功后最小化到任务栏", "Minimized to the tray After successful"};
constexpr Wording kDnsGroup{"DNS设置", "DNS Settings"};
// Indexed by choice minus one: [0] is choice "1" and [5] is choice "6", the typed list. FormShow
// pairs these with choiceButtons by index, so the two orders must match.
constexpr Wording kChoiceTexts[6] = {
    {"设置默认DNS设置", "set default DNS settings"},
    {"设置为GoogleDNS(8.8.8.8,8.8.4.4)", "Set to GoogleDNS(8.8.8.8,8.8.4.4)"},
    {"设置为阿里DNS(223.5.5.5,223.6.6.6)", "Set to Ali DNS(223.5.5.5,223.6.6.6)"},
    {"设置为OpenDNS(208.67.222.222,208.67.220.220)",
     "Set to OpenDNS(208.67.222.222,208.67.220.220)"},
    {"设置为安全DNS(114.114.114.119,114.114.115.119)",
     "Set to security DNS(114.114.114.119,114.114.115.119)"},
    {"手工设置为:", "Custom setting:"},
};
constexpr Wording kListEmpty{"DNS IP不能为空", "DNS IP can not be empty"};
// The connection writes only dotted IPv4 addresses; a list it would refuse is not saved.
constexpr Wording kListInvalid{
    "DNS IP格式不对，请输入IPv4地址，2个地址之间用逗号分开",
    "DNS IP is not valid, please enter IPv4 addresses separated by commas"};

// The tooltips are only ever set here, so they stay Chinese in every language.
constexpr const char* kSecureDnsHint =
    "此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全";
constexpr const char* kListHint = "输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开";

// These are lower bounds; fitToTexts only widens past them and never shrinks below them.
constexpr int kDesignedWidth = 644;
constexpr int kDesignedHeight = 413;
constexpr int kGroupWidth = 310;

// Runs one step; a registry (or any other) failure skips that step only.
template <typename Step>
void guarded(Step&& step) {
    // Only std::exception and its subclasses are swallowed; any other thrown type still
    // propagates.
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Widens a control to its text, never below its designed width.
void widenToText(QWidget* widget, int designedWidth) {
    // The height is kept. A 290-wide control whose text needs 340 becomes 340 wide, while one that
    // needs 200 stays at 290.
    widget->resize(std::max(designedWidth, widget->sizeHint().width()), widget->height());
}

// The controls of a TForm7 that was never built: no choice selected, the tray option off.
class UnbuiltAdvancedOptions : public settings::AdvancedOptionsView {
  public:
    void selectDnsChoice(const std::string&) override {}
    void setDnsListText(const std::string&) override {}
    // Only the tick is remembered, so taskmincheck() returns the last value set, or false if
    // nothing was set.
    void setTaskmincheck(bool ticked) override { ticked_ = ticked; }
    bool taskmincheck() const override { return ticked_; }

  private:
    bool ticked_ = false;
};

}  // namespace

void loadAdvancedSettings(UiContext& context, settings::ClientSettings& settings) {
    UnbuiltAdvancedOptions controls;
    settings::SettingsStore store(context.registry, settings, context.state.UiLanguage);
    store.LoadAdvancedOptions(controls);
}

std::string fixedDnsServers(const std::string& choice) {
    // Choices are compared as the strings stored under selectdnsindex. "1", "6" and any unknown
    // value give an empty list.
    if (choice == "2") return "8.8.8.8,8.8.4.4";
    if (choice == "3") return "223.5.5.5,223.6.6.6";
    if (choice == "4") return "208.67.222.222,208.67.220.220";
    if (choice == "5") return "114.114.114.119,114.114.115.119";
    return {};
}

TForm7::TForm7(UiContext& context, settings::ClientSettings& settings,
               std::function<bool()> connected, netconfig::DnsConfigurator* dns, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      context_(context),
      settings_(settings),
      connected_(std::move(connected)),
      dns_(dns) {
    // The controls must exist before the connects and the load below, because both use them.
    buildLayout();
    connect(sButton1, &QPushButton::clicked, this, &TForm7::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TForm7::sButton2Click);
    // FormCreate: the stored values fill the controls and the in-memory settings.
    settings::SettingsStore store(context_.registry, settings_, context_.state.UiLanguage);
    // This window is passed as the AdvancedOptionsView, so the load reaches the controls through
    // selectDnsChoice, setDnsListText and setTaskmincheck.
    store.LoadAdvancedOptions(*this);
}

void TForm7::buildLayout() {
    setObjectName("TForm7");
    setWindowTitle(u("设置"));
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    resize(kDesignedWidth, kDesignedHeight);

    sGroupBox5 = place<QGroupBox>(this, "sGroupBox5", 8, 8, kGroupWidth, 173);
    sGroupBox5->setTitle(u("DNS设置"));
    auto radio = [this](const char* name, int y, const Wording& text) {
        auto* button = place<QRadioButton>(sGroupBox5, name, 5, y, 290, 20);
        // The first layout uses the Chinese text; FormShow replaces it on each showing.
        button->setText(QString::fromUtf8(text.chinese.data(), int(text.chinese.size())));
        return button;
    };
    sRadioButton2 = radio("sRadioButton2", 20, kChoiceTexts[0]);
    sRadioButton3 = radio("sRadioButton3", 44, kChoiceTexts[1]);
    sRadioButton7 = radio("sRadioButton7", 68, kChoiceTexts[2]);
    sRadioButton4 = radio("sRadioButton4", 93, kChoiceTexts[3]);
    sRadioButton5 = radio("sRadioButton5", 118, kChoiceTexts[4]);
    sRadioButton5->setToolTip(u(kSecureDnsHint));
    sRadioButton6 = radio("sRadioButton6", 144, kChoiceTexts[5]);
    // The custom-list button is kept narrow so that dnsiptxt fits beside it on the same row.
    sRadioButton6->resize(95, 20);
    dnsiptxt = place<QLineEdit>(sGroupBox5, "dnsiptxt", 104, 142, 179, 21);
    // This default remains only if the load does not set a list text.
    dnsiptxt->setText(settings::kDefaultTypedDnsList);
    dnsiptxt->setToolTip(u(kListHint));

    sGroupBox4 = place<QGroupBox>(this, "sGroupBox4", 324, 8, kGroupWidth, 69);
    sGroupBox4->setTitle(u("其它设置"));
    taskmincheckBox = place<QCheckBox>(sGroupBox4, "taskmincheck", 5, 20, 290, 20);
    taskmincheckBox->setText(u("连接成功后最小化到任务栏"));

    sButton1 = place<QPushButton>(this, "sButton1", 112, 361, 100, 25);
    sButton1->setText(u("确定"));
    // Enter confirms. Cancel is kept from becoming the default button when it has the focus.
    sButton1->setDefault(true);
    sButton2 = place<QPushButton>(this, "sButton2", 440, 361, 100, 25);
    sButton2->setText(u("取消"));
    sButton2->setAutoDefault(false);
    // Fitting now means the Chinese texts are whole even before the first showing.
    fitToTexts();
}

// Every caption is shown whole: controls grow with their texts and push the group boxes
// and the window wider; nothing shrinks below its designed size.
void TForm7::fitToTexts() {
    // dnsRight tracks the rightmost edge inside sGroupBox5. A 290-wide radio at x 5 ends at 294;
    // 294 + 10 is below 310, so the box keeps its designed width.
    int dnsRight = 0;
    for (QRadioButton* button : choiceButtons()) {
        widenToText(button, button == sRadioButton6 ? 95 : 290);
        dnsRight = std::max(dnsRight, button->geometry().right());
    }
    // The list box sits 4 pixels right of sRadioButton6, but never left of 104. At the designed
    // width 95 the button ends at 99, and 99 + 4 = 103, so the box stays at 104.
    dnsiptxt->move(std::max(104, sRadioButton6->geometry().right() + 4), dnsiptxt->y());
    dnsRight = std::max(dnsRight, dnsiptxt->geometry().right());
    sGroupBox5->resize(std::max(kGroupWidth, dnsRight + 10), sGroupBox5->height());
    widenToText(sGroupBox5, sGroupBox5->width());

    widenToText(taskmincheckBox, 290);
    // sGroupBox4 sits 7 pixels right of sGroupBox5. At designed sizes sGroupBox5 ends at 8 + 310 −
    // 1 = 317, and 317 + 7 = 324, the designed x.
    sGroupBox4->move(std::max(324, sGroupBox5->geometry().right() + 7), sGroupBox4->y());
    sGroupBox4->resize(std::max(kGroupWidth, taskmincheckBox->geometry().right() + 10),
                       sGroupBox4->height());
    widenToText(sGroupBox4, sGroupBox4->width());

    widenToText(sButton1, 100);
    widenToText(sButton2, 100);
    // Only the width follows the content: at designed sizes 324 + 310 − 1 = 633, and 633 + 11 =
    // 644. The height stays 413.
    setDesignedSize(*this, QSize(std::max(kDesignedWidth, sGroupBox4->geometry().right() + 11),
                                 kDesignedHeight));
}

std::array<QRadioButton*, 6> TForm7::choiceButtons() const {
    // The object names are not in choice order; sRadioButton7 is choice "3".
    return {sRadioButton2, sRadioButton3, sRadioButton7,
            sRadioButton4, sRadioButton5, sRadioButton6};
}

int TForm7::language() const {
    return context_.state.UiLanguage.load();
}

void TForm7::showEvent(QShowEvent* event) {
    // Captions are set and fitted before the base show event, so the window appears already sized.
    // The screen fitting comes last because fitToTexts may have widened the window.
    FormShow();
    QDialog::showEvent(event);
    fitInsideScreen(*this);
}

void TForm7::FormShow() {
    auto pick = [this](const Wording& text) {
        return QString::fromStdString(settings::PickWording(language(), text));
    };
    setWindowTitle(pick(kCaption));
    sButton1->setText(pick(kConfirm));
    sButton2->setText(pick(kCancel));
    sGroupBox4->setTitle(pick(kOtherGroup));
    taskmincheckBox->setText(pick(kTrayOption));
    sGroupBox5->setTitle(pick(kDnsGroup));
    auto buttons = choiceButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->setText(pick(kChoiceTexts[i]));
    fitToTexts();

    // A null connected_ counts as not connected. Only the Other group is locked; the DNS choices
    // stay editable while connected.
    const bool locked = connected_ && connected_();
    sGroupBox4->setEnabled(!locked);
    taskmincheckBox->setEnabled(!locked);
}

std::string TForm7::selectedChoice() const {
    auto buttons = choiceButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return std::to_string(i + 1);
    return {};
}

void TForm7::sButton1Click() {
    const std::string choice = selectedChoice();
    const int lang = language();
    // Choice "1" empties the in-memory server list. The configurator is asked to keep the
    // adapter's own servers only when its dnsState is "2". A failure there is ignored, so the save
    // still goes on.
    if (choice == "1") {
        guarded([&] {
            if (dns_ && dns_->state().dnsState == "2") dns_->keepOwnServers();
        });
        settings_.dnsServers.clear();
    } else if (choice == "6") {
        const std::string typed = dnsiptxt->text().toStdString();
        // A blank box is refused first, then a list that parseDnsList rejects. In both cases the
        // window stays open with the focus in the box, and nothing is stored.
        const Wording* refusal = typed.empty()                     ? &kListEmpty
                                 : !netconfig::parseDnsList(typed) ? &kListInvalid
                                                                   : nullptr;
        if (refusal) {
            context_.dialogs.warning(settings::applicationTitle(lang),
                                     settings::PickWording(lang, *refusal));
            dnsiptxt->setFocus();
            return;
        }
        settings_.dnsServers = typed;
    } else if (!choice.empty()) {
        settings_.dnsServers = fixedDnsServers(choice);
    }

    const std::string key = settings::kUserSettingsKey;
    auto& registry = context_.registry;
    constexpr auto root = platform::RegistryRoot::CurrentUser;
    // With no button checked, the stored choice is left untouched. Both values are written in one
    // guarded step, so a failure on the first write skips the second.
    if (!choice.empty()) {
        guarded([&] {
            registry.writeText(root, key, "selectdnsindex", choice);
            registry.writeText(root, key, "selectdnsvalue", settings_.dnsServers);
        });
    }
    const bool ticked = taskmincheckBox->isChecked();
    settings_.minimizeOnConnect.assign(1, ticked ? '2' : '1');  // "2" ticked, "1" not
    // The registry stores the same tick as 1 or 0. The in-memory value has already changed even if
    // this write fails.
    guarded([&] { registry.writeFlag(root, key, "taskmincheck", ticked ? 1 : 0); });
    // The window closes only after every write has been tried.
    accept();
}

void TForm7::sButton2Click() {
    reject();
}

void TForm7::selectDnsChoice(const std::string& choice) {
    auto buttons = choiceButtons();
    // An unknown choice checks nothing and leaves the current button as it is.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (choice == std::to_string(i + 1)) buttons[i]->setChecked(true);
}

void TForm7::setDnsListText(const std::string& text) {
    dnsiptxt->setText(QString::fromStdString(text));
}

void TForm7::setTaskmincheck(bool ticked) {
    taskmincheckBox->setChecked(ticked);
}

bool TForm7::taskmincheck() const {
    return taskmincheckBox->isChecked();
}

}  // namespace norvak::ui
