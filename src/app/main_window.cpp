/*
 * Builds the main window and binds its helpers. The constructor fixes the program folder and
 * creates the experiment. It lays out the controls and binds them to the experiment's inputs.
 * BindWindowHelpers then creates the helper objects in an order their references need. The saver
 * comes before the journal and the data point assembly, and the control cycle comes last because
 * its steps call them. Most of the window's own methods forward to those helpers. Statusbar, run
 * when the control cycle signals StatusDue, fills the status panes from the shared state, the
 * alarm monitor and the grid's last row.
 */
#include "app/main_window.h"

#include "app/experiment/settings_import_view.h"
#include "app/experiment/save_action.h"
#include "app/experiment/thermodynamics_binding.h"

#include "app/experiment/control_state_view.h"
#include "experiment/control_cycle.h"
#include "experiment/data_point_assembly.h"
#include "experiment/instrument_validation.h"
#include "experiment/experiment_saver.h"
#include "app/experiment/instrument_alarm_view.h"
#include "app/experiment/pump_limits_view.h"
#include "app/experiment/validation_view.h"
#include "app/experiment/journal_keeper.h"
#include "app/pages/cell_constants_view.h"
#include "app/pages/oxygen_content_page.h"
#include "app/pages/sample_calculations_panel.h"
#include "app/pages/step_program_editor.h"
#include "app/pages/step_program_progress_view.h"
#include "experiment/column_table.h"
#include "experiment/blank_run_calibration.h"
#include "experiment/oxygen_content.h"
#include "experiment/step_program_progress.h"
#include "experiment/sample_quantities.h"
#include "app/window/data_grid.h"
#include "app/window/experiment_graph.h"
#include "app/window/input_binding.h"
#include "app/window/numeric_edits.h"
#include "app/window/status_bar.h"
#include "app/window/window_caption.h"
#include "app/window_layout.h"
#include "instruments/thread2000.h"
#include "instruments/thread2401.h"
#include "records/date_time.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace oxtiva {

namespace {

// "Delete first 100 points of data" has always removed one value more than it says.
constexpr std::size_t DeletedGraphPoints = 101;

// Copies each item's text in list order, for the step pane; an empty list gives an empty list.
QStringList ListLines(const QListWidget& aList)
{
    QStringList lines;
    lines.reserve(aList.count());
    for (int i = 0; i < aList.count(); ++i) lines << aList.item(i)->text();
    return lines;
}

} // namespace

// fExperiment, fState and fLogDestination are declared in that order, so the experiment exists
// before the state reference and log destination are taken from it.
TfrmOxtiva::TfrmOxtiva(QWidget* parent, const QString& programFolder)
    : QMainWindow(parent),
      // Absolute once, here: the window makes the folder the current one, and a relative
      // path would then name a folder inside itself.
      fProgramFolder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : QDir(programFolder).absolutePath()),
      fExperiment(std::make_unique<TExperiment>(fProgramFolder)),
      fState(fExperiment->State()),
      fLogDestination(fExperiment->LogDestination())
{
    // The layout must create every control before the bindings, caption, grid format and helpers
    // below dereference them; FormCreate runs last, with all helpers in place.
    BuildWindowLayout(*this);
    BindInputControls(*this, fExperiment->Inputs());
    fCaption = std::make_unique<TWindowCaption>(*this, windowTitle(), fExperiment->Notices());
    FormatGrid();
    BindWindowHelpers();
    FormCreate();
}

// FormDestroy runs while every helper still exists; afterwards the members are destroyed in
// reverse declaration order, fJournal first and fExperiment near the end, after the helpers that
// refer to it.
TfrmOxtiva::~TfrmOxtiva() { FormDestroy(); }

void TfrmOxtiva::BindWindowHelpers()
{
    CheckSampleGasVolume(*RtDoubleEditmass0, *RtDoubleEditd, *RtDoubleEditVHPS);
    // BuildParts runs before the experiment's oxygen content and blank-run calibration are handed
    // to the views below.
    fExperiment->BuildParts();
    TabSheetOxygenContent->Follow(OxygenContent());
    ShowLeakEstimate(OxygenContent(), *ButtonEstimateLeakAlpha, *ButtonUndoLeakEstimate,
                     *LabelLeakAlphaEstimate);
    ShowBlankRunCalibration(fExperiment->BlankRunCalibration(), *ButtonCalibrateBlankRun,
                            *ButtonUndoBlankRunCalibration, *LabelBlankRunCalibration);
    // The saver comes before the journal, which takes it by reference, and before
    // BindDataPointAssembly, whose save step calls fSaver.
    fSaver = std::make_unique<TExperimentSaver>(*fExperiment, fProgramFolder);
    fJournal = std::make_unique<TJournalKeeper>(*fExperiment, *fSaver);
    BindSaverToWindow(*fSaver, *this);
    BindDataPointAssembly();
    fStepProgramEditor = std::make_unique<TStepProgramEditor>(
        *this,
        TStepProgramControls{ListBoxStepProgram, RtDoubleEditEditpO2, RtDoubleEditPPSmV,
                             ButtonProgramPumpVoltage, ButtonProgramDeleteStep, ButtonSaveSteps,
                             ButtonLoadSteps, LabelStepEditRefusal},
        *fExperiment);
    ShowStepProgress(StepProgramProgress(), *LabelStepProgress, *ListBoxStepProgram);
    // The cycle's steps call AddDataUpdates, Save and fJournal, so it is bound only after the
    // assembly, saver and journal exist.
    BindControlCycle();
    fValidation = std::make_unique<TInstrumentValidation>(*fExperiment);
    BindValidationButtons(*ButtonSMUTest, *Button2000Test, *this, *fExperiment, *fValidation);
    // Once the source meter's thread has started, the data point length can no longer be edited
    // here.
    connect(fValidation.get(), &TInstrumentValidation::SmuThreadStarted, RtDoubleEditDataPointLength,
            [this] { RtDoubleEditDataPointLength->setEnabled(false); });
    // The buttons show the state the program is in; setChecked is no click, so no question.
    connect(fValidation.get(), &TInstrumentValidation::PausedOnValidation, RadioButtonModeOff,
            [this] { RadioButtonModeOff->setChecked(true); });
    BindValidationView(*CheckBoxSMUValidated, *CheckBox2000Validated, *MemoConfLog,
                       fExperiment->Validation());
    BindPumpLimitsView(*GroupBox13, *RtIntegerEditCurrentmA, *RtIntegerEditSetVoltage,
                       fExperiment->PumpLimits());
    BindAlarmTrace(*GlyphStatusAlarmTrace, *ButtonAcknowledgeAlarm, fExperiment->AlarmMonitor());
    connect(ButtonSaveTest, &QPushButton::clicked, this, [this] { fSaver->ButtonSaveTestClick(); });
    BindSaveAction(*this);
    BindThermodynamicsPage(*this);
    connect(ButtonTakeSettings, &QPushButton::clicked, this,
            [this] { ChooseAndTakeExperimentSettings(*this); });
    connect(ButtonDeleteData, &QPushButton::clicked, this, &TfrmOxtiva::ButtonDeleteDataClick);
    connect(RtGraph2D1, &QCustomPlot::mousePress, this, &TfrmOxtiva::RtGraph2D1MouseDown);
}

// The points' rows are the experiment's; the graph, the flush pane and the grid's scroll
// follow them.
void TfrmOxtiva::BindDataPointAssembly()
{
    // The steps are called back by the assembly at run time; the passive-mode step reads the radio
    // button each time rather than once.
    fDataPointAssembly = std::make_unique<TDataPointAssembly>(
        *fExperiment,
        TDataPointSteps{[this] { OxygenContent().AddDataPoint(); },
                        [this] { return OxygenContent().ContentSettled(); },
                        [this](int stepIndex) { OxygenContent().CompleteStep(stepIndex); },
                        [this] { fSaver->Save(); },
                        [this](int row, std::optional<double> changeA, double floorA) {
                            StepProgramProgress().NoteCurrentChange(row, changeA, floorA);
                        },
                        [this] { return RadioButtonModePassive->isChecked(); }});
    TDataPointAssembly* points = fDataPointAssembly.get();
    connect(points, &TDataPointAssembly::PointAdded, RtGraph2D1, &TExperimentGraph::AppendPoint);
    connect(points, &TDataPointAssembly::PumppO2Added, RtGraph2D1,
            &TExperimentGraph::AppendPumppO2);
    connect(points, &TDataPointAssembly::FlushpO2Told, StatusPaneFlushpO2,
            [this](const QString& text, const QString& toolTip) {
                StatusPaneFlushpO2->setToolTip(toolTip);
                StatusPaneFlushpO2->setText(text);
            });
    // The grid follows each completed row only while "Scroll" is checked; otherwise the operator's
    // scroll position stays.
    connect(points, &TDataPointAssembly::RowCompleted, StringGridData, [this](int row) {
        if (CheckBoxScroll->isChecked()) StringGridData->ScrollToRow(row);
    });
}

// The cycle drives the parts the window still holds; its panes, graph and labels follow it.
void TfrmOxtiva::BindControlCycle()
{
    fControlCycle = std::make_unique<TControlCycle>(
        *fExperiment,
        TCycleSteps{[this] { AddDataUpdates(); }, [this] { Save(); }, [this] { fJournal->Sync(); },
                    [this] { StepProgramProgress().ProgramStarted(); },
                    [this] { StepProgramProgress().Update(); },
                    [this] { StepProgramProgress().ProgramEnded(); },
                    [this](const QString& why) { StepProgramProgress().ProgramStopped(why); }});
    TControlCycle* cycle = fControlCycle.get();
    // Timer1 points at the cycle's own timer; the window does not own it, and it lives only as
    // long as fControlCycle.
    Timer1 = &cycle->Timer();
    connect(cycle, &TControlCycle::StatusDue, this, &TfrmOxtiva::Statusbar);
    connect(cycle, &TControlCycle::ReplotDue, this, &TfrmOxtiva::ReplotGraph);
    connect(cycle, &TControlCycle::PidGainsChanged, LabelPidGainsInForce, &QLabel::setText);
    connect(cycle, &TControlCycle::PidDebugLinesChanged, Memo1, &QPlainTextEdit::setPlainText);
    // Created with new and kept as a raw pointer; the window is passed among its controls, and the
    // header's comment marks it as a child of the window.
    fControlStateView = new TControlStateView(
        TStateControls{{RadioButtonModeOff, RadioButtonModePassive, RadioButtonSetVoltage,
                        RadioButtonPIDSet, RadioButtonPIDStep, RadioButtonPPS},
                       RtIntegerEditCurrentmA,
                       RtIntegerEditSetVoltage,
                       RtDoubleEditPISSP,
                       this},
        *fExperiment, *cycle);
}

// The namespace qualifier picks the free function; unqualified, the name would find this member
// and call itself.
void TfrmOxtiva::FormatGrid() { oxtiva::FormatGrid(*StringGridData); }

void TfrmOxtiva::Statusbar()
{
    // The relative-change pane reads its value from this last row of the grid.
    const int lastRow = StringGridData->RowCount() - 1;
    TInstrumentAlarmMonitor& alarm = fExperiment->AlarmMonitor();
    alarm.Refresh();
    GlyphStatus1->SetStatus(
        InstrumentPaneStatus(alarm.Missing(), InstrumentStatus(fState.ProgramState)));
    // A silent multimeter leaves the last temperature standing; past a point's length or
    // ten seconds it is marked as old rather than shown green.
    const bool multimeterRead =
        alarm.ReadingsExpected()[static_cast<int>(TInstrument::MultiMeter2000)];
    // LastGoodReading2000 counts in days, so the difference is scaled to seconds: 0.0001 days ago
    // gives 8.64 s. A value of 0 or less, no good reading yet, counts as age 0.
    const double readingAge = fState.LastGoodReading2000 > 0
                                  ? (NowDays() - fState.LastGoodReading2000) * SecondsPerDay
                                  : 0;
    // When no multimeter readings are expected the age is passed as 0, so the temperature is never
    // marked old. The limit is at least 10 s: a 4 s data point gives 10 s, a 30 s one gives 30 s.
    GlyphStatus2->SetStatus(TemperatureStatus(fState.CellTemperature,
                                              multimeterRead ? readingAge : 0,
                                              std::max(10.0, fState.DataPointLength)));
    // Until the first pass takes the edit's duration, the edit is what the operator set.
    const double rcDuration = fState.ProgramState == TProgramState::Uninitialized
                                  ? RtDoubleEditRCDuration->value()
                                  : fState.RCDuration;
    StatusPaneRC->setText(RelativeChangeStatus(
        fState.ProgramState, rcDuration,
        StringGridData->Cell(ColumnOf(TProperty::RCpO2).ColID, lastRow)));
    // The step pane gets the step index with the list's lines as they stand now.
    StatusPaneStep->setText(
        StepStatus(fState.ProgramState, fState.StepIndex, ListLines(*ListBoxStepProgram)));
}

void TfrmOxtiva::ReplotGraph() { RtGraph2D1->ReplotNewPoints(); }

void TfrmOxtiva::SampleCalculations() { fExperiment->SampleQuantities().SampleCalculations(); }

void TfrmOxtiva::AddDataUpdates() { fDataPointAssembly->AddDataUpdates(); }

void TfrmOxtiva::Save() { fSaver->Save(); }

bool TfrmOxtiva::CellSidepO2(double& PO) { return fDataPointAssembly->CellSidepO2(PO); }

bool TfrmOxtiva::FlushSidepO2(double& PO) { return fDataPointAssembly->FlushSidepO2(PO); }

// Only the graph loses them, but it cannot get them back: the operator says so first.
void TfrmOxtiva::ButtonDeleteDataClick()
{
    // No is the default button, so Enter alone removes nothing.
    if (QMessageBox::question(this, windowTitle(),
                              QStringLiteral("Remove the first 100 points from the graph? The "
                                             "grid and the saved files keep them, but the graph "
                                             "cannot show them again."),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    // The points are removed from the graph only; the grid and the data files are not touched
    // here.
    RtGraph2D1->DeleteFirstPoints(DeletedGraphPoints);
}

void TfrmOxtiva::RtGraph2D1MouseDown(QMouseEvent* event)
{
    // Only the right button opens the graph's settings; other presses do nothing here.
    if (event->button() == Qt::RightButton) RtGraph2D1->ShowSettingsTool();
}

} // namespace oxtiva
