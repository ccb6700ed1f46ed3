// The experiment holds what the operator put in force without any window: a core
// application is all it needs.
#include "experiment/experiment.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace oxtiva
{
namespace
{

// Each setter is called twice with the same value, so the spies must see exactly one NumberChanged
// and one StepLinesChanged: a repeat that changes nothing signals nothing.
TEST(ExperimentInputs, SignalOnlyWhatChanged)
{
    // className gives the most derived class, so a widget application (a QApplication subclass)
    // would fail here and stop the test before the inputs are exercised.
    ASSERT_EQ(qobject_cast<QCoreApplication*>(QCoreApplication::instance())->metaObject()->className(),
              QByteArray("QCoreApplication"))
        << "the experiment's tests run without a widget application";
    TExperimentInputs inputs;
    QSignalSpy numbers(&inputs, &TExperimentInputs::NumberChanged);
    QSignalSpy steps(&inputs, &TExperimentInputs::StepLinesChanged);
    inputs.SetNumber(TNumberInput::Vhp, 0.0118);
    inputs.SetNumber(TNumberInput::Vhp, 0.0118);
    inputs.SetStepLines({QStringLiteral("1: -4 log(pO2)")});
    inputs.SetStepLines({QStringLiteral("1: -4 log(pO2)")});
    ASSERT_EQ(numbers.count(), 1);
    // The one NumberChanged carries the input as its first argument and its new value as its
    // second.
    EXPECT_EQ(numbers.at(0).at(0).value<TNumberInput>(), TNumberInput::Vhp);
    EXPECT_EQ(numbers.at(0).at(1).toDouble(), 0.0118);
    // The repeated list equals the one already in force, so only the first call signalled.
    EXPECT_EQ(steps.count(), 1);
}

// The names are the controls' names, which journals and settings files already use.
TEST(ExperimentInputs, AreNamedAfterTheControlsThatTakeThem)
{
    // Here the fractional Vhp and PPSmV carry an RtDoubleEdit prefix and the whole-number
    // CurrentmA an RtIntegerEdit one.
    EXPECT_EQ(ControlNameOf(TNumberInput::Vhp), "RtDoubleEditVhp");
    EXPECT_EQ(ControlNameOf(TNumberInput::PPSmV), "RtDoubleEditPPSmV");
    EXPECT_EQ(ControlNameOf(TNumberInput::CurrentmA), "RtIntegerEditCurrentmA");
    // IsWholeNumber sorts the numeric inputs: SetVoltage is a whole number, PISSP is not.
    EXPECT_TRUE(IsWholeNumber(TNumberInput::SetVoltage));
    EXPECT_FALSE(IsWholeNumber(TNumberInput::PISSP));
    EXPECT_EQ(ControlNameOf(TTextInput::Notes), "MemoNotes");
    EXPECT_EQ(ControlNameOf(TTextInput::DmmComPort), "Edit2000COMPort");
}

TEST(Experiment, HandsTheInputsOverAndStartsWithTheCaptionAndEmptyRow)
{
    TExperiment experiment(QStringLiteral("/nowhere"));
    experiment.Inputs().SetNumber(TNumberInput::CTO, 750.5);
    experiment.Inputs().SetNumber(TNumberInput::SetVoltage, 450);
    // HandOverInputs gives back the values set, under its own accessor names: CTO as
    // CellTemperatureOverride, SetVoltage as SetVoltageMillivolts.
    EXPECT_EQ(experiment.HandOverInputs().CellTemperatureOverride(), 750.5);
    EXPECT_EQ(experiment.HandOverInputs().SetVoltageMillivolts(), 450);
    // A new experiment already holds two rows, the caption and the empty one, before any data is
    // added.
    EXPECT_EQ(experiment.Rows().RowCount(), 2);

    QSignalSpy notices(&experiment.Notices(), &TExperimentNotices::Changed);
    experiment.Notices().Set(TCaptionNotice::SaveFailed, QStringLiteral("Save failed"));
    experiment.Notices().Set(TCaptionNotice::SaveFailed, QStringLiteral("Save failed"));
    // The second Set with the same notice and text is not a change, so it does not signal again.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_TRUE(experiment.Notices().Holds(TCaptionNotice::SaveFailed));
}

} // namespace
} // namespace oxtiva
