// The main window's options group and close offscreen: defaults, the option check that
// refuses the close, and the close sequence's saves and stops.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "devbackend/server/dev_backend.h"
#include "lines/batch_latency_probe.h"
#include "main_window_fixture.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"

namespace norvak::test {
namespace {

// Registers the shared Qt environment so the QApplication exists before any window is built.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

using Kind = platform::RecordingDialogs::Kind;
using Names = std::vector<std::string>;
// The two roots are spelled with different case: CurrentUser holds the options and LocalMachine
// holds the selection, as the fixture and the window write them.
constexpr const char* kUserKey = "Software\\norvakredovi";
constexpr const char* kMachineKey = "SOFTWARE\\norvakredovi";

TEST(MainWindowOptions, EmptyRegistryLeavesTheDesignedDefaults) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    ui::MainWindowOptions& options = w.options();
    EXPECT_EQ(options.acltime->text(), "180");
    EXPECT_EQ(options.redialtime->text(), "30");
    EXPECT_EQ(options.shortcutname->currentText(), "F6");
    for (QCheckBox* box : {options.aclcheck, options.shortcutkeycheck, options.acldelcheck,
                           options.redialcheck, options.stoplocalcheck})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // Both settings read "1" even though every box is unchecked.
    EXPECT_EQ(w.clientSettings().autoChangeOn, "1");
    EXPECT_EQ(w.clientSettings().redialOn, "1");
}

TEST(MainWindowOptions, FailingCheckRefusesTheClose) {
    const struct {
        const char* name;
        bool acl, redial;
        const char* aclTime;
        const char* redialTime;
        // Boundaries: 30 passes and 29 fails for the interval; 15 passes and 14 fails for redial;
        // ticking both boxes, an empty field or a non-number fails as well.
        const char* warning;  // nullptr: the close goes ahead
    } rows[] = {
        {"interval 30", true, false, "30", "30", nullptr},
        {"interval 29", false, false, "29", "30", "间隔时间不能小于30秒"},
        {"redial 15", false, true, "180", "15", nullptr},
        {"redial 14", false, false, "180", "14", "自动重拨间隔时间不能小于15秒"},
        {"both boxes", true, true, "180", "30", "自动换IP和自动重拨不能同时启用"},
        {"empty interval", false, false, "", "30", "间隔时间不能为空"},
        {"empty redial", false, false, "180", "", "自动重拨间隔时间不能为空"},
        {"not a number", false, false, "3o", "30", "'3o' is not a valid integer value"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MainRig rig;
        // Shown, so that isVisible can tell a refused close from one that went ahead.
        ui::Tfrmmain& w = rig.open(true);
        w.options().aclcheck->setChecked(row.acl);
        w.options().redialcheck->setChecked(row.redial);
        w.options().acltime->setText(row.aclTime);
        w.options().redialtime->setText(row.redialTime);
        w.close();
        if (row.warning) {
            EXPECT_EQ(rig.shownTexts(Kind::warning), Names{row.warning});
            EXPECT_TRUE(w.isVisible()) << "the window stays open";
            // A refused close saves nothing: the area selection stays absent from the registry.
            EXPECT_FALSE(rig.registry.valueExists(platform::RegistryRoot::LocalMachine, kMachineKey,
                                                  "AREACombobox2"));
        } else {
            EXPECT_TRUE(rig.dialogs.shown.empty());
            EXPECT_FALSE(w.isVisible());
        }
    }
}

TEST(MainWindowClose, SavesSelectionAndOptionsAndStopsTheBatchTest) {
    MainRig rig;
    // Area 2 is C区, which has seven lines, so line index 3 is valid after the restore.
    rig.saveSelection("2", "0");
    ui::Tfrmmain& w = rig.open(true);
    w.lines().IPAddrTxt->setCurrentIndex(3);
    w.options().acldelcheck->setChecked(true);
    w.options().redialtime->setText("45");
    // Starts the batch latency test so that the close can be seen stopping it.
    w.lines().btn_speed->click();
    ASSERT_TRUE(w.lines().batchLatency().speedTestRunning());

    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rig.savedText(platform::RegistryRoot::LocalMachine, kMachineKey, "AREACombobox2"),
              "2");
    EXPECT_EQ(rig.savedText(platform::RegistryRoot::LocalMachine, kMachineKey, "IPCombobox2"), "3");
    // A checked box is saved as a flag with value 1.
    EXPECT_EQ(rig.registry.readFlag(platform::RegistryRoot::CurrentUser, kUserKey, "acldelcheck"),
              1u);
    EXPECT_EQ(rig.savedText(platform::RegistryRoot::CurrentUser, kUserKey, "redialtime"), "45");
    EXPECT_FALSE(w.lines().batchLatency().speedTestRunning());
    EXPECT_FALSE(w.lines().Timer1->isActive());
    // After the close, the button is back to its idle caption.
    EXPECT_EQ(w.lines().btn_speed->text().toStdString(), "批量测速");
    EXPECT_FALSE(w.form().RzTrayIcon1->isVisible());
}

TEST(MainWindowClose, CloseBeforeTheInitialisationKeepsTheSavedValues) {
    MainRig rig;
    rig.saveSelection("2", "5");
    rig.registry.writeText(platform::RegistryRoot::CurrentUser, kUserKey, "acltime", "240");
    // Built without open(), so the one-time initialisation never loaded the saved values into the
    // widgets.
    ui::Tfrmmain w(*rig.context);
    rig.state.mainInitPending = "2";  // shown, the one-time initialisation not yet run
    // FormClose is called directly; no close event and no option check run first.
    w.FormClose();
    EXPECT_EQ(rig.savedText(platform::RegistryRoot::LocalMachine, kMachineKey, "AREACombobox2"),
              "2");
    EXPECT_EQ(rig.savedText(platform::RegistryRoot::LocalMachine, kMachineKey, "IPCombobox2"), "5");
    // The saved 240 survives: the close does not overwrite it with the widget default of 180.
    EXPECT_EQ(rig.savedText(platform::RegistryRoot::CurrentUser, kUserKey, "acltime"), "240");
}

}  // namespace
}  // namespace norvak::test
