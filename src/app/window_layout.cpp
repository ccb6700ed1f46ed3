/*
 * Builds the main window's widgets in code and stores each in a TfrmOxtiva member, mostly giving
 * it the member's name as its object name so it can also be found with findChild, as
 * ApplyStartValues does. BuildWindowLayout makes the tab widget and its seven pages first, because
 * each Build function lays its controls onto a page member that must already exist. It then adds
 * the tab corner and the status bar, puts the alarm trace under the pages, and sizes the window
 * from the "Experiment data" content. Form groups lay out their rows with TFormRows, which puts a
 * reason label under each enabled numeric edit.
 */
#include "app/window_layout.h"

#include "app/main_window.h"
#include "app/pages/oxygen_content_page.h"
#include "app/pages/thermodynamics_page.h"
#include "app/window/data_grid.h"
#include "app/window/experiment_graph.h"
#include "app/window/numeric_edits.h"
#include "app/window/status_bar.h"
#include "control/step_line.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <type_traits>

namespace oxtiva
{

namespace
{

// Names the widget and hands it back, so creating, naming and storing fit in one expression. The
// name is the string findChild looks for, so renaming one breaks every lookup by the old string.
template <typename T> T* Named(T* aWidget, const char* aName)
{
    aWidget->setObjectName(QString::fromLatin1(aName));
    return aWidget;
}

// The visible title and the object name are kept apart: the title can change freely, the name
// cannot.
QGroupBox* Group(const char* aName, const QString& aTitle)
{
    return Named(new QGroupBox(aTitle), aName);
}

// Under a numeric edit, the reason its last entry was not taken; hidden until then.
QLabel* ReasonBelow(TNumericEdit* aEdit)
{
    // The label has no parent here; it gets one when the caller adds it to a layout that is
    // installed on a widget.
    auto* reason = new QLabel;
    aEdit->SetReasonLabel(reason);
    return reason;
}

// A row of a form grid: label, control, and symbol or unit text; under a numeric edit a
// row for why an entry was not taken.
class TFormRows
{
  public:
    // The grid is installed on the group at once, so every widget added to it is parented to the
    // group; fRow is the next free row for Add.
    explicit TFormRows(QGroupBox* aGroup) : fGrid(new QGridLayout(aGroup)) {}

    // Each call takes one row, or two for an enabled numeric edit, whose reason label spans all
    // three columns under it; the label's buddy is the control. Example: from fRow 0, an enabled
    // double edit fills row 0, its reason label fills row 1, and fRow ends at 2.
    template <typename T> T* Add(T* aControl, const QString& aLabel, const QString& aUnit = {})
    {
        auto* label = new QLabel(aLabel);
        label->setBuddy(aControl);
        label->setWordWrap(true);
        fGrid->addWidget(label, fRow, 0);
        fGrid->addWidget(aControl, fRow, 1);
        if (!aUnit.isEmpty()) fGrid->addWidget(new QLabel(aUnit), fRow, 2);
        ++fRow;
        // Decided at compile time, so controls with no reason label, such as QLineEdit, QComboBox
        // or QCheckBox, still compile through the same Add.
        if constexpr (std::is_base_of_v<TNumericEdit, T>) {
            // A disabled edit, such as a worked-out result, gets no reason row; enabling it later
            // does not give it one.
            if (aControl->isEnabled()) fGrid->addWidget(ReasonBelow(aControl), fRow++, 0, 1, 3);
        }
        return aControl;
    }

    // For rows placed by hand. Those rows use rowCount or fixed indices and leave fRow as it is,
    // so calling Add after them would put its rows on top of theirs.
    QGridLayout* Grid() const { return fGrid; }

  private:
    QGridLayout* fGrid;
    // Counts every row Add has used, reason rows included.
    int fRow = 0;
};

QLineEdit* TextEdit(const char* aName, const QString& aText)
{
    return Named(new QLineEdit(aText), aName);
}

// Empty limits are left unset. The limits are set first, then the value, then the enabled state; a
// disabled edit made here gets no reason row from TFormRows::Add.
TRtDoubleEdit* DoubleEdit(const char* aName, double aValue, std::optional<double> aMinimum = {},
                          std::optional<double> aMaximum = {}, bool aEnabled = true)
{
    auto* edit = Named(new TRtDoubleEdit, aName);
    edit->SetLimits(aMinimum, aMaximum);
    edit->setValue(aValue);
    edit->setEnabled(aEnabled);
    return edit;
}

// Unlike DoubleEdit, both limits must be given and the edit always starts enabled.
TRtIntegerEdit* IntegerEdit(const char* aName, int aValue, int aMinimum, int aMaximum)
{
    auto* edit = Named(new TRtIntegerEdit, aName);
    edit->SetLimits(aMinimum, aMaximum);
    edit->setValue(aValue);
    return edit;
}

// The lines are joined with newlines into one text; an empty list gives an empty memo.
QPlainTextEdit* Memo(const char* aName, const QStringList& aLines)
{
    auto* memo = Named(new QPlainTextEdit, aName);
    memo->setPlainText(aLines.join(QLatin1Char('\n')));
    return memo;
}

// Fills one instrument's group on fixed rows 0 to 2 and hands the controls back through the
// reference parameters, so one function serves both instruments. The Validated box is disabled, so
// the operator cannot tick it.
QWidget* InstrumentGroup(QGroupBox* aGroup, QCheckBox*& aValidated, QLineEdit*& aPort,
                         QPushButton*& aTest, const char* aValidatedName, const char* aPortName,
                         const char* aTestName)
{
    TFormRows rows(aGroup);
    aValidated = Named(new QCheckBox(QStringLiteral("Validated")), aValidatedName);
    aValidated->setEnabled(false);
    rows.Grid()->addWidget(aValidated, 0, 0, 1, 2);
    aPort = TextEdit(aPortName, {});
    auto* label = new QLabel(QStringLiteral("COM port"));
    label->setBuddy(aPort);
    rows.Grid()->addWidget(label, 1, 0);
    rows.Grid()->addWidget(aPort, 1, 1);
    aTest = Named(new QPushButton(QStringLiteral("Validate instrument")), aTestName);
    rows.Grid()->addWidget(aTest, 2, 0, 1, 2);
    return aGroup;
}

// The two instrument groups sit side by side, pushed left by the stretch; the log memo below has
// stretch factor 1 and takes the page's spare height.
void BuildConfigurationTab(TfrmOxtiva& w)
{
    auto* layout = new QVBoxLayout(w.TabSheetInstruments);
    auto* groups = new QHBoxLayout;
    w.GroupBox1 = Group("GroupBox1", QStringLiteral("SourceMeter 2401"));
    groups->addWidget(InstrumentGroup(w.GroupBox1, w.CheckBoxSMUValidated, w.EditSMUCOMPort,
                                      w.ButtonSMUTest, "CheckBoxSMUValidated", "EditSMUCOMPort",
                                      "ButtonSMUTest"));
    w.GroupBox4 = Group("GroupBox4", QStringLiteral("MultiMeter 2000"));
    groups->addWidget(InstrumentGroup(w.GroupBox4, w.CheckBox2000Validated, w.Edit2000COMPort,
                                      w.Button2000Test, "CheckBox2000Validated", "Edit2000COMPort",
                                      "Button2000Test"));
    groups->addStretch();
    layout->addLayout(groups);
    QStringList lines;
    // ConfLogStartLines holds Latin-1 C strings, turned into QStrings one line at a time.
    for (const char* line : ConfLogStartLines)
        lines << QString::fromLatin1(line);
    w.MemoConfLog = Memo("MemoConfLog", lines);
    layout->addWidget(w.MemoConfLog, 1);
}

// Two text rows, then five enabled double edits, each followed by its reason row, so the group's
// grid runs from row 0 to row 11.
QGroupBox* CompoundGroup(TfrmOxtiva& w)
{
    w.GroupBox6 = Group("GroupBox6", QStringLiteral("Compound"));
    TFormRows rows(w.GroupBox6);
    w.EditSampleName = rows.Add(TextEdit("EditSampleName", QStringLiteral("Ceria")),
                                QStringLiteral("Sample name"));
    w.EditSampleFormula = rows.Add(TextEdit("EditSampleFormula", QStringLiteral("CeO2")),
                                   QStringLiteral("Nominal formula"));
    w.RtDoubleEditbs = rows.Add(DoubleEdit("RtDoubleEditbs", 2.0),
                                QStringLiteral("Nominal stoichiometric molar content of oxygen"),
                                QStringLiteral("bs, g/mol"));
    w.RtDoubleEditM = rows.Add(DoubleEdit("RtDoubleEditM", 172.11),
                               QStringLiteral("Nominal molar mass"), QStringLiteral("M, g/mol"));
    w.RtDoubleEditb0 =
        rows.Add(DoubleEdit("RtDoubleEditb0", 1.98),
                 QStringLiteral("Initial molar content of oxygen"), QStringLiteral("b0, mol/mol"));
    w.RtDoubleEditM0 = rows.Add(DoubleEdit("RtDoubleEditM0", 171.79),
                                QStringLiteral("Initial molar mass"), QStringLiteral("M0, g/mol"));
    w.RtDoubleEditd = rows.Add(DoubleEdit("RtDoubleEditd", 7.22), QStringLiteral("Initial density"),
                               QStringLiteral("d, g/cm^3"));
    // Each amount gets its lower bound at zero through SetAbove in one loop after its row exists;
    // a new amount edit added above must also be listed here to get it.
    for (TRtDoubleEdit* amount :
         {w.RtDoubleEditbs, w.RtDoubleEditM, w.RtDoubleEditb0, w.RtDoubleEditM0, w.RtDoubleEditd})
        amount->SetAbove(0.0);
    return w.GroupBox6;
}

// Only m0 can be typed; the five result edits after it start at 0 and are disabled, so TFormRows
// gives them no reason rows.
QGroupBox* SampleGroup(TfrmOxtiva& w)
{
    w.GroupBox7 = Group("GroupBox7", QStringLiteral("Sample, initial"));
    TFormRows rows(w.GroupBox7);
    w.RtDoubleEditmass0 = rows.Add(DoubleEdit("RtDoubleEditmass0", 1.0), QStringLiteral("Mass"),
                                   QStringLiteral("m0, g"));
    w.RtDoubleEditmass0->SetAbove(0.0);
    auto result = [&](const char* aName, const char* aLabel, const char* aUnit) {
        return rows.Add(DoubleEdit(aName, 0, {}, {}, false), QString::fromUtf8(aLabel),
                        QString::fromUtf8(aUnit));
    };
    w.RtDoubleEditVs = result("RtDoubleEditVs", "Volume", "Vs, L");
    w.RtDoubleEditn0 = result("RtDoubleEditn0", "Moles of compound", "n0, mol");
    w.RtDoubleEditnO0 = result("RtDoubleEditnO0", "Moles of oxygen", "nO0, mol");
    w.RtDoubleEditmO0 = result("RtDoubleEditmO0", "Mass of oxygen", "mO0, g");
    w.RtDoubleEditmM = result("RtDoubleEditmM", "Mass of non-oxygen", "mM, g");
    return w.GroupBox7;
}

// The gas volume and the leak constants from a run of the empty cell, with a way back to
// the constants before it, and the calibration's answer below.
void BlankRunRows(TfrmOxtiva& w, TFormRows& rows)
{
    // Both buttons share column 1 through a container with no margins, so they line up with the
    // edits above them.
    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    w.ButtonCalibrateBlankRun =
        Named(new QPushButton(QStringLiteral("Calibrate")), "ButtonCalibrateBlankRun");
    w.ButtonCalibrateBlankRun->setToolTip(
        QStringLiteral("The gas volume Vhpws and the chosen leak law's constants by least squares "
                       "over a run of the empty cell, stored as the cell's constants"));
    w.ButtonUndoBlankRunCalibration =
        Named(new QPushButton(QStringLiteral("Undo")), "ButtonUndoBlankRunCalibration");
    w.ButtonUndoBlankRunCalibration->setToolTip(
        QStringLiteral("Brings back the cell's constants from before the blank run"));
    w.ButtonUndoBlankRunCalibration->setEnabled(false);
    line->addWidget(w.ButtonCalibrateBlankRun);
    line->addWidget(w.ButtonUndoBlankRunCalibration);
    // Placed from rowCount, not through Add, so fRow does not move on. In Cell constants this runs
    // after LeakRows, when rowCount is 26: label and buttons go on row 26 and the calibration's
    // answer on row 27, across all three columns.
    const int row = rows.Grid()->rowCount();
    rows.Grid()->addWidget(new QLabel(QStringLiteral("Blank run, empty cell")), row, 0);
    rows.Grid()->addWidget(buttons, row, 1);
    w.LabelBlankRunCalibration = Named(new QLabel, "LabelBlankRunCalibration");
    w.LabelBlankRunCalibration->setWordWrap(true);
    rows.Grid()->addWidget(w.LabelBlankRunCalibration, row + 1, 0, 1, 3);
}

// The oxygen balance's leak constants and law, with their estimate from the steady PID
// holds, a way back to the constants before it, and the estimate's answer below.
void LeakRows(TfrmOxtiva& w, TFormRows& rows)
{
    // The third argument is the minimum, 0.0; no maximum is set.
    w.RtDoubleEditLeakAlpha = rows.Add(DoubleEdit("RtDoubleEditLeakAlpha", 0, 0.0),
                                       QStringLiteral("Leakage constant α, mol/(s·atm^¼)"));
    w.RtDoubleEditLeakSeal = rows.Add(DoubleEdit("RtDoubleEditLeakSeal", 0, 0.0),
                                      QStringLiteral("Seal leakage constant, mol/(s·atm)"));
    // The items give indices 0, 1 and 2 in the order Electrolyte, Seal, Both; inserting or
    // reordering items shifts every index after the change.
    w.ComboBoxLeakLaw =
        rows.Add(Named(new QComboBox, "ComboBoxLeakLaw"), QStringLiteral("Leak law to estimate"));
    w.ComboBoxLeakLaw->addItems({QStringLiteral("Electrolyte, pO2^¼"),
                                 QStringLiteral("Seal, linear in pO2"), QStringLiteral("Both")});
    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    w.ButtonEstimateLeakAlpha =
        Named(new QPushButton(QStringLiteral("Estimate")), "ButtonEstimateLeakAlpha");
    w.ButtonEstimateLeakAlpha->setToolTip(
        QStringLiteral("By least squares over the steady holds under PID control"));
    w.ButtonUndoLeakEstimate =
        Named(new QPushButton(QStringLiteral("Undo")), "ButtonUndoLeakEstimate");
    w.ButtonUndoLeakEstimate->setToolTip(
        QStringLiteral("Brings back the leak constants from before the estimate"));
    w.ButtonUndoLeakEstimate->setEnabled(false);
    line->addWidget(w.ButtonEstimateLeakAlpha);
    line->addWidget(w.ButtonUndoLeakEstimate);
    // Taken after the three Add rows. In Cell constants those rows end at row 23, so the buttons
    // go to row 24, column 1, with no label beside them, and the estimate's answer to row 25.
    const int row = rows.Grid()->rowCount();
    rows.Grid()->addWidget(buttons, row, 1);
    w.LabelLeakAlphaEstimate = Named(new QLabel, "LabelLeakAlphaEstimate");
    w.LabelLeakAlphaEstimate->setWordWrap(true);
    rows.Grid()->addWidget(w.LabelLeakAlphaEstimate, row + 1, 0, 1, 3);
    BlankRunRows(w, rows);
}

// What a cell can hold: gas volumes that are volumes, partial pressures of a gas at most
// at one bar, temperatures that the type S thermocouple and the cold end's thermistor can
// mean (0 for the override: the thermocouple's own reading).
void PhysicalRanges(TfrmOxtiva& w)
{
    // Runs after the edits exist with their defaults, which all lie inside these ranges: 0.012 L
    // above 0, 0.012 L at least 0, 30 within -50 to 200, 0.21 within the partial pressure bounds,
    // and 0 within -50 to 1768.
    w.RtDoubleEditVHPS->SetAbove(0.0);
    w.RtDoubleEditVgp->setMinimum(0.0);
    w.RtDoubleEditTl->SetLimits(-50.0, 200.0);
    // The initial and the flush-gas partial pressures share one set of bounds, so a change to that
    // range belongs in this loop.
    for (TRtDoubleEdit* pressure : {w.RtDoubleEditPsO2, w.RtDoubleEditFGpO2}) {
        pressure->SetAbove(0.0);
        pressure->setMaximum(1.0);
    }
    // The range includes 0, so the 0 that the tool tip gives its own meaning is still a value the
    // edit can take.
    w.RtDoubleEditCTO->SetLimits(-50.0, 1768.0);
    w.RtDoubleEditCTO->SetOwnToolTip(QStringLiteral("0: the thermocouple's reading"));
}

// One TFormRows holds the whole group: the sensor ID, nine double edits, the whole-run box, then
// the leak rows and the blank-run rows, which place their own rows by rowCount. With the reason
// rows, the grid runs to row 27.
QGroupBox* CellConstantsGroup(TfrmOxtiva& w)
{
    w.GroupBox9 = Group("GroupBox9", QStringLiteral("Cell constants"));
    TFormRows rows(w.GroupBox9);
    w.EditSensorID = rows.Add(TextEdit("EditSensorID", QStringLiteral("PIS0317035")),
                              QStringLiteral("Sensor ID"));
    // No limits are set here; PhysicalRanges sets the ranges afterwards, so a new constant that
    // needs a range is bounded there.
    auto edit = [&](const char* aName, double aValue, const char* aLabel, bool aEnabled = true) {
        return rows.Add(DoubleEdit(aName, aValue, {}, {}, aEnabled), QString::fromUtf8(aLabel));
    };
    w.RtDoubleEditSensorAx = edit("RtDoubleEditSensorAx", 29732.84908, "Sensor calibration Ax");
    w.RtDoubleEditSensorBx = edit("RtDoubleEditSensorBx", -23.20793746, "Sensor calibration Bx");
    w.RtDoubleEditVHPS =
        edit("RtDoubleEditVHPS", 0.012, "Gas volume hot part without sample, Vhpws, L");
    // Disabled, so it gets no reason row and takes up one grid row instead of two.
    w.RtDoubleEditVhp = edit("RtDoubleEditVhp", 0.012, "Gas volume hot part, Vhp, L", false);
    w.RtDoubleEditVgp = edit("RtDoubleEditVgp", 0.012, "Gas volume of gradient part, Vgp, L");
    w.RtDoubleEditTl = edit("RtDoubleEditTl", 30.0, "Cold end temperature, Tl, Cº");
    w.RtDoubleEditPsO2 =
        edit("RtDoubleEditPsO2", 0.21, "Initial partial pressure of oxygen, PsO2, bar");
    w.RtDoubleEditFGpO2 =
        edit("RtDoubleEditFGpO2", 0.21, "Flush gas partial pressure of oxygen, FGpO2");
    w.RtDoubleEditCTO = edit("RtDoubleEditCTO", 0, "Cell temperature override, ºC");
    // Must come after every edit above is made, since it calls methods on those members.
    PhysicalRanges(w);
    // Unchecked, a changed constant holds from the time of the change, so that what the
    // balance booked before it stays as it was.
    w.CheckBoxConstantsWholeRun = rows.Add(
        Named(new QCheckBox(QStringLiteral("Apply to the whole run")), "CheckBoxConstantsWholeRun"),
        QStringLiteral("Changed cell and leak constants"));
    w.CheckBoxConstantsWholeRun->setToolTip(
        QStringLiteral("Otherwise a change holds from the time it is made on"));
    // The leak and blank-run rows continue the same grid, so they share its three columns with the
    // constants.
    LeakRows(w, rows);
    return w.GroupBox9;
}

QGroupBox* PIDGroup(TfrmOxtiva& w)
{
    w.GroupBox10 = Group("GroupBox10", QStringLiteral("PID settings"));
    TFormRows rows(w.GroupBox10);
    // The gains start at 0.002, 0.001 and 0; each is enabled, so each takes two rows.
    w.RtDoubleEditPIDP =
        rows.Add(DoubleEdit("RtDoubleEditPIDP", 0.002), QStringLiteral("Proportional"));
    w.RtDoubleEditPIDI =
        rows.Add(DoubleEdit("RtDoubleEditPIDI", 0.001), QStringLiteral("Integral"));
    w.RtDoubleEditPIDD = rows.Add(DoubleEdit("RtDoubleEditPIDD", 0), QStringLiteral("Derivate"));
    for (TRtDoubleEdit* gain : {w.RtDoubleEditPIDP, w.RtDoubleEditPIDI})
        gain->SetOwnToolTip(QStringLiteral("0: derived from the pO2 at each step"));
    for (TRtDoubleEdit* gain : {w.RtDoubleEditPIDP, w.RtDoubleEditPIDI, w.RtDoubleEditPIDD})
        gain->setMinimum(0.0);
    w.LabelPidGainsInForce = Named(new QLabel, "LabelPidGainsInForce");
    w.LabelPidGainsInForce->setWordWrap(true);
    // Placed by rowCount after the three gains and their reason rows, rows 0 to 5, so the label
    // goes on row 6 across all three columns.
    rows.Grid()->addWidget(w.LabelPidGainsInForce, rows.Grid()->rowCount(), 0, 1, 3);
    return w.GroupBox10;
}

QGroupBox* RelativeChangeGroup(TfrmOxtiva& w)
{
    w.GroupBox11 = Group("GroupBox11", QStringLiteral("Relative change"));
    TFormRows rows(w.GroupBox11);
    // Defaults of 100 s and 0.5 %; both get SetAbove(0.0) below, after their rows are made.
    w.RtDoubleEditRCDuration =
        rows.Add(DoubleEdit("RtDoubleEditRCDuration", 100.0), QStringLiteral("Duration, s"));
    w.RtDoubleEditRCThreshold =
        rows.Add(DoubleEdit("RtDoubleEditRCThreshold", 0.5), QStringLiteral("Threshold, %"));
    // A step also waits for the sample: b may drift at most this much over the duration.
    w.RtDoubleEditContentDrift = rows.Add(DoubleEdit("RtDoubleEditContentDrift", 0, 0.0),
                                          QStringLiteral("b drift, mol/mol"));
    w.RtDoubleEditContentDrift->SetOwnToolTip(
        QStringLiteral("The most b may drift over the duration for a step to end; 0: not judged"));
    // The drift edit is left out of these bounds: its minimum of 0 comes from DoubleEdit, and 0 is
    // the value its tool tip reads as not judged.
    w.RtDoubleEditRCDuration->SetAbove(0.0);
    w.RtDoubleEditRCThreshold->SetAbove(0.0);
    return w.GroupBox11;
}

QGroupBox* PumpLimitsGroup(TfrmOxtiva& w)
{
    w.GroupBox13 = Group("GroupBox13", QStringLiteral("Pump limits"));
    TFormRows rows(w.GroupBox13);
    // Magnitudes: validation bounds the set-current and set-voltage edits by minus and plus
    // each, so a negative limit would reverse those bounds.
    w.RtDoubleEditPumpCurrentLimit =
        rows.Add(DoubleEdit("RtDoubleEditPumpCurrentLimit", 0.001, 0.0, 0.005),
                 QStringLiteral("Current, A"));
    w.RtDoubleEditPumpVoltageLimit = rows.Add(
        DoubleEdit("RtDoubleEditPumpVoltageLimit", 0.9, 0.0, 1.1), QStringLiteral("Voltage, V"));
    // SetAbove(0.0) is added on top of the zero minimums DoubleEdit already set.
    w.RtDoubleEditPumpCurrentLimit->SetAbove(0.0);
    w.RtDoubleEditPumpVoltageLimit->SetAbove(0.0);
    return w.GroupBox13;
}

QGroupBox* DataPointGroup(TfrmOxtiva& w)
{
    // A single edit with no label row, so TFormRows is not used and the reason label is stacked
    // under the edit by hand.
    w.Datapoint = Group("Datapoint", QStringLiteral("Datapoint integration time, s"));
    auto* layout = new QVBoxLayout(w.Datapoint);
    // Minimum 1.0 with no maximum; the default is 10.0.
    w.RtDoubleEditDataPointLength = DoubleEdit("RtDoubleEditDataPointLength", 10.0, 1.0);
    layout->addWidget(w.RtDoubleEditDataPointLength);
    layout->addWidget(ReasonBelow(w.RtDoubleEditDataPointLength));
    return w.Datapoint;
}

QGroupBox* NotesGroup(TfrmOxtiva& w)
{
    w.GroupBox8 = Group("GroupBox8", QStringLiteral("Notes"));
    auto* layout = new QVBoxLayout(w.GroupBox8);
    // The two lines are joined into one text, so the memo opens with "Example values" and "Example
    // notes" on separate lines.
    w.MemoNotes =
        Memo("MemoNotes", {QStringLiteral("Example values"), QStringLiteral("Example notes")});
    // With the scroll bar always shown, the text area keeps the same width when the text outgrows
    // the memo.
    w.MemoNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The groups beside it would otherwise take their full size and squeeze the notes to
    // a word per line on an ordinary screen.
    w.MemoNotes->setMinimumWidth(16 *
                                 w.MemoNotes->fontMetrics().horizontalAdvance(QLatin1Char('n')));
    layout->addWidget(w.MemoNotes);
    return w.GroupBox8;
}

QWidget* BuildExperimentDataTab(TfrmOxtiva& w)
{
    // The page's columns need the width their font gives them; with a wider font than this
    // one or a display scaled to 125 % they would widen the window past a laptop's screen,
    // so the page scrolls instead, and only when it has to.
    auto* content = new QWidget;
    // The tab holds only this scroll area, with no margins; the four columns live in the content
    // widget inside it.
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content is stretched to the viewport when it fits, and scroll bars appear only when the
    // viewport is smaller than the content needs.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pageLayout = new QVBoxLayout(w.TabSheetExperimentSetup);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scroll);
    // Columns 0 to 2 are stacks of groups, each ending in a stretch that keeps its groups at the
    // top; column 3 holds the notes and is the only column with a stretch factor, so it takes the
    // spare width.
    auto* layout = new QGridLayout(content);
    auto* left = new QVBoxLayout;
    // Each group function both creates its group and stores its edits in w, so these calls must
    // come before the width loop below.
    left->addWidget(CompoundGroup(w));
    left->addWidget(SampleGroup(w));
    left->addStretch();
    auto* middle = new QVBoxLayout;
    middle->addWidget(CellConstantsGroup(w));
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(PIDGroup(w));
    right->addWidget(RelativeChangeGroup(w));
    right->addWidget(PumpLimitsGroup(w));
    right->addWidget(DataPointGroup(w));
    right->addStretch();
    layout->addLayout(left, 0, 0);
    layout->addLayout(middle, 0, 1);
    layout->addLayout(right, 0, 2);
    layout->addWidget(NotesGroup(w), 0, 3);
    layout->setColumnStretch(3, 1);
    // A window at its smallest (where it opens on most screens) squeezes the edits first;
    // each keeps room for a value such as a worked-out volume, an estimated leak constant
    // in full precision or a sensor's name.
    for (QLineEdit* edit : w.TabSheetExperimentSetup->findChildren<QLineEdit*>()) {
        // Double edits keep room for a long negative number and other line edits for a sensor ID,
        // plus 12 pixels. findChildren searches the whole tab, so this loop sees every edit only
        // because every group was added first.
        const QString widest = qobject_cast<TRtDoubleEdit*>(edit)
                                   ? QStringLiteral("-0.000138504155124654")
                                   : QStringLiteral("HT PIS 0317524");
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(widest) + 12);
    }
    // Returns the scrolled content, not the tab: BuildWindowLayout sizes the window from this
    // widget's minimum size hint.
    return content;
}

QGroupBox* ProgramModeGroup(TfrmOxtiva& w)
{
    w.GroupBox2 = Group("GroupBox2", QStringLiteral("Program mode"));
    auto* grid = new QGridLayout(w.GroupBox2);
    int row = 0;
    // Each mode takes one row; a mode with an edit puts it in column 1 and its reason label on the
    // next row across both columns. Example: Paused on row 0, GS on 1 with reason 2, PS on 3 with
    // reason 4, PID on 5 with reason 6, PPID on 7, PPS on 8.
    auto radio = [&](const char* aName, const char* aCaption, TNumericEdit* aEdit = nullptr) {
        auto* button = Named(new QRadioButton(QString::fromUtf8(aCaption)), aName);
        grid->addWidget(button, row, 0);
        if (aEdit) {
            grid->addWidget(aEdit, row, 1);
            grid->addWidget(ReasonBelow(aEdit), ++row, 0, 1, 2);
        }
        ++row;
        return button;
    };
    w.RadioButtonModeOff = radio("RadioButtonModeOff", "Paused");
    // Each edit is made before the radio call that places it, since the lambda takes it as a
    // pointer.
    w.RtIntegerEditCurrentmA = IntegerEdit("RtIntegerEditCurrentmA", 0, -5, 5);
    w.RadioButtonModePassive =
        radio("RadioButtonModePassive", "GS set current, µA:", w.RtIntegerEditCurrentmA);
    w.RtIntegerEditSetVoltage = IntegerEdit("RtIntegerEditSetVoltage", 0, -1000, 1000);
    w.RadioButtonSetVoltage =
        radio("RadioButtonSetVoltage", "PS set voltage, mV:", w.RtIntegerEditSetVoltage);
    // The start value equals the maximum, so the set point's range runs from -16 up to its
    // starting -0.678.
    w.RtDoubleEditPISSP = DoubleEdit("RtDoubleEditPISSP", -0.678, -16.0, -0.678);
    w.RadioButtonPIDSet = radio("RadioButtonPIDSet", "PID, setpoint log(pO2):", w.RtDoubleEditPISSP);
    w.RadioButtonPIDStep = radio("RadioButtonPIDStep", "PPID, step program, log(pO2)");
    w.RadioButtonPPS = radio("RadioButtonPPS", "PPS, step program, mV");
    // All six buttons are parented to the group box, so Qt's auto-exclusive radio buttons let only
    // one be checked; Paused is the one at start.
    w.RadioButtonModeOff->setChecked(true);
    return w.GroupBox2;
}

QGroupBox* StepProgramGroup(TfrmOxtiva& w)
{
    w.GroupBox12 = Group("GroupBox12", QStringLiteral("Step program"));
    auto* layout = new QVBoxLayout(w.GroupBox12);
    w.LabelStepProgress = Named(new QLabel, "LabelStepProgress");
    w.LabelStepProgress->hide(); // shown while a step program runs
    w.LabelStepProgress->setWordWrap(true); // a waiting step's reason runs long
    layout->addWidget(w.LabelStepProgress);
    auto* heads = new QHBoxLayout;
    for (const char* head : {"Step", "PPID\nlog(pO2)", "or", "PPS\nmV"})
        heads->addWidget(new QLabel(QString::fromLatin1(head)));
    layout->addLayout(heads);
    w.ListBoxStepProgram = Named(new QListWidget, "ListBoxStepProgram");
    // A monospace font with the TypeWriter hint keeps the step lines' columns lined up character
    // for character, whatever face the name resolves to.
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    w.ListBoxStepProgram->setFont(fixed);
    w.ListBoxStepProgram->addItems(DefaultStepProgram());
    layout->addWidget(w.ListBoxStepProgram, 1);
    auto* setpoints = new QGridLayout;
    // Each setpoint takes two rows, its own and a reason row under it, so the two calls pass rows
    // 0 and 2.
    auto setpointRow = [&](TRtDoubleEdit* aEdit, const char* aUnit, int aRow) {
        auto* label = new QLabel(QStringLiteral("Setpoint"));
        label->setBuddy(aEdit);
        setpoints->addWidget(label, aRow, 0);
        setpoints->addWidget(aEdit, aRow, 1);
        setpoints->addWidget(new QLabel(QString::fromLatin1(aUnit)), aRow, 2);
        setpoints->addWidget(ReasonBelow(aEdit), aRow + 1, 0, 1, 3);
        return aEdit;
    };
    // The same sign as the list's column and the PID's set point: log(pO2), not −log(pO2),
    // so a value copied from the list is typed as it stands.
    w.RtDoubleEditEditpO2 =
        setpointRow(DoubleEdit("RtDoubleEditEditpO2", -0.678, -16.0, -0.678), "log(pO2)", 0);
    // The range, -1000 to 1000 mV, is the same as RtIntegerEditSetVoltage's.
    w.RtDoubleEditPPSmV =
        setpointRow(DoubleEdit("RtDoubleEditPPSmV", 20, -1000.0, 1000.0), "mV", 2);
    layout->addLayout(setpoints);
    w.LabelStepEditRefusal = Named(new QLabel, "LabelStepEditRefusal");
    w.LabelStepEditRefusal->setWordWrap(true);
    // Dark red and hidden at start; it takes no space in the layout while hidden.
    w.LabelStepEditRefusal->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    w.LabelStepEditRefusal->hide();
    layout->addWidget(w.LabelStepEditRefusal);
    w.ButtonProgramPumpVoltage =
        Named(new QPushButton(QStringLiteral("Apply to step program")), "ButtonProgramPumpVoltage");
    w.ButtonProgramDeleteStep =
        Named(new QPushButton(QStringLiteral("Delete last step")), "ButtonProgramDeleteStep");
    layout->addWidget(w.ButtonProgramPumpVoltage);
    layout->addWidget(w.ButtonProgramDeleteStep);
    auto* files = new QHBoxLayout;
    w.ButtonSaveSteps = Named(new QPushButton(QStringLiteral("Save steps…")), "ButtonSaveSteps");
    w.ButtonLoadSteps = Named(new QPushButton(QStringLiteral("Load steps…")), "ButtonLoadSteps");
    files->addWidget(w.ButtonSaveSteps);
    files->addWidget(w.ButtonLoadSteps);
    layout->addLayout(files);
    return w.GroupBox12;
}

void BuildExperimentControlTab(TfrmOxtiva& w)
{
    auto* layout = new QVBoxLayout(w.TabSheetExperimentControl);
    w.Splitter1 = Named(new QSplitter(Qt::Horizontal), "Splitter1");
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(ProgramModeGroup(w));
    // Stretch 1 gives the step program the left column's spare height, and the mode group keeps
    // its own height.
    leftLayout->addWidget(StepProgramGroup(w), 1);
    w.Splitter1->addWidget(left);
    w.RtGraph2D1 = Named(new TExperimentGraph, "RtGraph2D1");
    w.Splitter1->addWidget(w.RtGraph2D1);
    // Only index 1, the graph, has a stretch factor, so resizing the splitter widens or narrows
    // the graph and leaves the left column's width as it is.
    w.Splitter1->setStretchFactor(1, 1);
    layout->addWidget(w.Splitter1);
}

void BuildRawDataTab(TfrmOxtiva& w)
{
    auto* layout = new QVBoxLayout(w.TabSheetData);
    auto* panel = Named(new QWidget, "Panel1");
    auto* panelLayout = new QHBoxLayout(panel);
    w.CheckBoxScroll =
        Named(new QCheckBox(QStringLiteral("Autoscroll to last row")), "CheckBoxScroll");
    panelLayout->addWidget(w.CheckBoxScroll);
    panelLayout->addStretch();
    layout->addWidget(panel);
    // The grid is made on w.Experiment().Rows(), so the experiment must exist before
    // BuildWindowLayout runs; it has no parent until the layout adds it.
    w.StringGridData = Named(new TStringGrid(nullptr, &w.Experiment().Rows()), "StringGridData");
    layout->addWidget(w.StringGridData, 1);
}

void BuildDebugTab(TfrmOxtiva& w)
{
    auto* layout = new QVBoxLayout(w.TabSheetDebug);
    auto* buttons = new QHBoxLayout;
    w.ButtonSaveTest = Named(new QPushButton(QStringLiteral("Manual save")), "ButtonSaveTest");
    // The two buttons sit left of a stretch, and the empty memo below takes the page's spare
    // height.
    w.ButtonDeleteData = Named(new QPushButton(QStringLiteral("Delete first 100 points of data")),
                               "ButtonDeleteData");
    buttons->addWidget(w.ButtonSaveTest);
    buttons->addWidget(w.ButtonDeleteData);
    buttons->addStretch();
    layout->addLayout(buttons);
    w.Memo1 = Memo("Memo1", {});
    layout->addWidget(w.Memo1, 1);
}

void BuildStatusBar(TfrmOxtiva& w)
{
    w.StatusBar1 = Named(new QStatusBar, "StatusBar1");
    w.GlyphStatus1 = Named(new TGlyphStatusPane(QStringLiteral("Invalid Instruments"), PictureBad),
                           "GlyphStatus1");
    w.GlyphStatus2 = Named(new TGlyphStatusPane(QStringLiteral("Invalid temperature"), PictureBad),
                           "GlyphStatus2");
    // The trace pane and its Acknowledge button are made here, but BuildWindowLayout places them
    // under the pages, not in the status bar.
    w.GlyphStatusAlarmTrace =
        Named(new TGlyphStatusPane(QString(), PictureWarning), "GlyphStatusAlarmTrace");
    w.ButtonAcknowledgeAlarm =
        Named(new QPushButton(QStringLiteral("Acknowledge")), "ButtonAcknowledgeAlarm");
    w.ButtonAcknowledgeAlarm->setToolTip(QStringLiteral("Remove the ended alarms from view"));
    w.StatusPaneFlushpO2 = Named(new QLabel, "StatusPaneFlushpO2");
    w.StatusPaneRC = Named(new QLabel, "StatusPaneRC");
    w.StatusPaneStep = Named(new QLabel, "StatusPaneStep");
    w.StatusBar1->addWidget(w.GlyphStatus1);
    w.GlyphStatusAlarmTrace->hide(); // until an alarm has ended
    w.ButtonAcknowledgeAlarm->hide();
    w.StatusBar1->addWidget(w.GlyphStatus2);
    w.StatusBar1->addWidget(w.StatusPaneFlushpO2);
    w.StatusBar1->addWidget(w.StatusPaneRC);
    // The step's waiting reason can be long, and a wider font than this one makes every pane
    // wider: the last pane takes a second line rather than widening the window.
    w.StatusPaneStep->setWordWrap(true);
    // Stretch 1 gives the step pane the bar's remaining width, so its wrapped text grows in
    // height, not width.
    w.StatusBar1->addWidget(w.StatusPaneStep, 1);
    w.setStatusBar(w.StatusBar1);
}

// Beside the tabs, so the save is where the operator looks for it whichever page is open.
void BuildTabCorner(TfrmOxtiva& w)
{
    auto* corner = new QWidget;
    auto* layout = new QHBoxLayout(corner);
    // Only the right margin is kept, 4 pixels, between the Save button and the window's edge.
    layout->setContentsMargins(0, 0, 4, 0);
    w.LabelLastSave = Named(new QLabel, "LabelLastSave");
    w.ButtonTakeSettings =
        Named(new QPushButton(QStringLiteral("Take settings…")), "ButtonTakeSettings");
    w.ButtonTakeSettings->setToolTip(
        QStringLiteral("Take the \"Experiment data\" values, sample and notes from a data file"));
    w.ButtonSave = Named(new QPushButton(QStringLiteral("Save")), "ButtonSave");
    w.ButtonSave->setToolTip(QStringLiteral("Save the data file and the graph (Ctrl+S)"));
    layout->addWidget(w.LabelLastSave);
    layout->addWidget(w.ButtonTakeSettings);
    layout->addWidget(w.ButtonSave);
    // In the tab bar's top-right corner, so it stays visible on every page; PageControlMain must
    // already exist.
    w.PageControlMain->setCornerWidget(corner, Qt::TopRightCorner);
}

QWidget* Page(TfrmOxtiva& w, const char* aName, const QString& aCaption)
{
    // Tabs are added in call order, so the order of the Page and addTab calls below is the tab
    // order, and index 0 is Configuration.
    auto* page = Named(new QWidget, aName);
    w.PageControlMain->addTab(page, aCaption);
    return page;
}

} // namespace

void BuildWindowLayout(TfrmOxtiva& w)
{
    w.setWindowTitle(QStringLiteral("Oxtiva"));
    // Made before any page, since Page, the Build functions and BuildTabCorner all use it.
    w.PageControlMain = Named(new QTabWidget, "PageControlMain");
    w.PageControlMain->setDocumentMode(true); // tabs as flat buttons
    w.TabSheetInstruments = Page(w, "TabSheetInstruments", QStringLiteral("Configuration"));
    w.TabSheetExperimentSetup =
        Page(w, "TabSheetExperimentSetup", QStringLiteral("Experiment data"));
    w.TabSheetExperimentControl =
        Page(w, "TabSheetExperimentControl", QStringLiteral("Experiment Control"));
    w.TabSheetData = Page(w, "TabSheetData", QStringLiteral("Raw data"));
    w.TabSheetDebug = Page(w, "TabSheetDebug", QStringLiteral("Debug"));
    // These two pages are classes of their own and get no Build call here, only their tabs.
    w.TabSheetOxygenContent = Named(new TOxygenContentPage, "TabSheetOxygenContent");
    w.PageControlMain->addTab(w.TabSheetOxygenContent, QStringLiteral("Oxygen content"));
    w.TabSheetThermodynamics = Named(new TThermodynamicsPage, "TabSheetThermodynamics");
    w.PageControlMain->addTab(w.TabSheetThermodynamics, QStringLiteral("Thermodynamics"));
    // The pages are filled only once all of them exist; the data tab's content is kept for the
    // opening width below.
    BuildConfigurationTab(w);
    const QWidget* experimentData = BuildExperimentDataTab(w);
    BuildExperimentControlTab(w);
    BuildRawDataTab(w);
    BuildDebugTab(w);
    BuildTabCorner(w);
    // Must run before the trace row below, which takes the trace pane and button that this call
    // makes.
    BuildStatusBar(w);
    // Ended alarms are traced under the pages, across the window's whole width: in the
    // status bar a long trace widened the window past the screen.
    auto* central = Named(new QWidget, "PanelCentral");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(w.PageControlMain, 1);
    auto* trace = new QHBoxLayout;
    trace->setContentsMargins(4, 2, 4, 2);
    w.GlyphStatusAlarmTrace->WrapText();
    trace->addWidget(w.GlyphStatusAlarmTrace, 1);
    // Top-aligned, so the button stays beside the first line when the trace wraps onto several.
    trace->addWidget(w.ButtonAcknowledgeAlarm, 0, Qt::AlignTop);
    column->addLayout(trace);
    w.setCentralWidget(central);
    w.PageControlMain->setCurrentIndex(0);
    // The window opens wide enough for every column of "Experiment data", and its scroll bar
    // should the page be too tall, as far as the screen allows; only a narrower screen or a
    // wider font makes that page scroll sideways.
    const int pageWidth = experimentData->minimumSizeHint().width() +
                          w.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Widens the size hint to the page width and keeps its height: a hint of 900×600 with a page
    // width of 1117 gives 1117×600, and a screen area of 1024×740 then cuts that to 1024×600.
    // Without a screen, the size is left unbounded.
    QSize opening = w.sizeHint().expandedTo(QSize(pageWidth, 0));
    if (const QScreen* screen = w.screen())
        opening = opening.boundedTo(screen->availableGeometry().size());
    w.resize(opening);
}

} // namespace oxtiva
