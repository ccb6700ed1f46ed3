#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

namespace oxtiva
{

// Every number a run reads from the operator, named after the control that takes it on the
// window ("RtDoubleEditVhp" for Vhp): journals, settings files and tests already know the
// values by those names.
#define OXTIVA_NUMBER_INPUTS(X)                                                                   \
    X(bs) X(M) X(b0) X(M0) X(d) X(mass0) X(Vs) X(n0) X(nO0) X(mO0) X(mM) X(SensorAx) X(SensorBx) \
    X(VHPS) X(Vhp) X(Vgp) X(Tl) X(PsO2) X(FGpO2) X(CTO) X(PIDP) X(PIDI) X(PIDD) X(RCDuration)    \
    X(RCThreshold) X(ContentDrift) X(PumpCurrentLimit) X(PumpVoltageLimit) X(DataPointLength)   \
    X(LeakAlpha) X(LeakSeal) X(PISSP) X(EditpO2) X(PPSmV)
#define OXTIVA_WHOLE_NUMBER_INPUTS(X) X(CurrentmA) X(SetVoltage)
#define OXTIVA_TEXT_INPUTS(X)                                                                     \
    X(SampleName, EditSampleName) X(SampleFormula, EditSampleFormula) X(SensorID, EditSensorID)   \
    X(Notes, MemoNotes) X(SMUComPort, EditSMUCOMPort) X(DmmComPort, Edit2000COMPort)

enum class TNumberInput {
#define OXTIVA_ENUM(name) name,
    OXTIVA_NUMBER_INPUTS(OXTIVA_ENUM) OXTIVA_WHOLE_NUMBER_INPUTS(OXTIVA_ENUM)
#undef OXTIVA_ENUM
        Count
};

enum class TTextInput {
#define OXTIVA_ENUM(name, control) name,
    OXTIVA_TEXT_INPUTS(OXTIVA_ENUM)
#undef OXTIVA_ENUM
        Count
};

inline constexpr int NumberInputCount = static_cast<int>(TNumberInput::Count);
inline constexpr int TextInputCount = static_cast<int>(TTextInput::Count);

// The control's objectName: "RtDoubleEditVhp", "RtIntegerEditCurrentmA", "EditSampleName".
QString ControlNameOf(TNumberInput aInput);
QString ControlNameOf(TTextInput aInput);
// Whole numbers are typed into integer edits; the rest into double edits.
bool IsWholeNumber(TNumberInput aInput);

// What the operator has put in force, as the experiment reads it. A typed value that its
// edit refused never arrives here, so a run never sees one. A change made by the
// experiment itself (settings taken from a file, a stored estimate) is signalled, and the
// window's edits follow it.
class TExperimentInputs : public QObject
{
    Q_OBJECT

  public:
    explicit TExperimentInputs(QObject* parent = nullptr);

    double Number(TNumberInput aInput) const { return fNumbers[Index(aInput)]; }
    void SetNumber(TNumberInput aInput, double aValue);
    const QString& Text(TTextInput aInput) const { return fTexts[Index(aInput)]; }
    void SetText(TTextInput aInput, const QString& aText);

    // "Leak law to estimate", in the order of TLeakLaw.
    int LeakLaw() const { return fLeakLaw; }
    void SetLeakLaw(int aLaw);
    // "Apply to the whole run": a change of the constants replays the run instead of
    // holding from then on.
    bool ConstantsWholeRun() const { return fConstantsWholeRun; }
    void SetConstantsWholeRun(bool aWholeRun);

    // The step program, one line of the step list each.
    const QStringList& StepLines() const { return fStepLines; }
    void SetStepLines(const QStringList& aLines);

  signals:
    void NumberChanged(oxtiva::TNumberInput input, double value);
    void TextChanged(oxtiva::TTextInput input, const QString& text);
    void LeakLawChanged(int law);
    void ConstantsWholeRunChanged(bool wholeRun);
    void StepLinesChanged();

  private:
    template <typename E> static int Index(E aInput) { return static_cast<int>(aInput); }

    std::array<double, NumberInputCount> fNumbers{};
    std::array<QString, TextInputCount> fTexts;
    int fLeakLaw = 0;
    bool fConstantsWholeRun = false;
    QStringList fStepLines;
};

} // namespace oxtiva
