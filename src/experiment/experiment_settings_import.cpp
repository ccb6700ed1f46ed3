#include "experiment/experiment_settings_import.h"

#include "experiment/experiment_inputs.h"
#include "experiment/experiment_saver.h"
#include "records/number_format.h"

#include <QFile>

#include <array>
#include <optional>

namespace oxtiva
{

namespace
{

constexpr int SensorIdRow = 11;
constexpr int DataPointLengthRow = 27;
constexpr int LeakAlphaRow = 29;

// The input behind each VARIABLES row the operator sets. None for the sensor ID (a text),
// for the sample results Vs, n0, nO0, mO0, mM and Vhp (computed from the others again) and
// for the second flush-gas row, which repeats the first.
std::array<std::optional<TNumberInput>, DataFileVariableCount> RowInputs()
{
    auto inputs = DataFileVariableInputs();
    for (const int derivedRow : {6, 7, 8, 9, 10, 15, 28})
        inputs[derivedRow].reset();
    return inputs;
}

// The abbreviation or field name a row is known by, for the list of values not taken.
QString RowName(int row)
{
    const QStringList fields = QString::fromLatin1(DataFileVariableTail(row)).split(u';');
    const QString abbreviation = fields.value(2).trimmed();
    return abbreviation.isEmpty() ? fields.value(3).trimmed() : abbreviation;
}

// A value is taken as if the operator typed it: one the input would refuse stays out.
bool TakeValue(TExperimentInputs& inputs, TNumberInput input, const TInputAcceptance& acceptance,
               const QString& text)
{
    double value = 0;
    if (!ParseTypedDouble(text, value) || acceptance.Refuses(input, value)) return false;
    inputs.SetNumber(input, value);
    return true;
}

// Files written before the leakage row held alpha repeat the data-point length in it;
// such a row says nothing about alpha.
bool RowHoldsAlpha(const TDataFileSettings& settings)
{
    return settings.VariableValues[LeakAlphaRow] != settings.VariableValues[DataPointLengthRow];
}

} // namespace

QStringList ApplyExperimentSettings(TExperimentInputs& inputs, const TDataFileSettings& settings,
                                    const TInputAcceptance& acceptance)
{
    QStringList notTaken;
    inputs.SetText(TTextInput::SampleName, settings.SampleName);
    inputs.SetText(TTextInput::SampleFormula, settings.SampleFormula);
    inputs.SetText(TTextInput::SensorID, settings.VariableValues[SensorIdRow]);
    inputs.SetText(TTextInput::Notes, settings.Notes);
    const auto rowInputs = RowInputs();
    for (int row = 0; row < DataFileVariableCount; ++row) {
        const std::optional<TNumberInput> input = rowInputs[row];
        if (!input || (row == LeakAlphaRow && !RowHoldsAlpha(settings))) continue;
        if (acceptance.Fixed(*input)) {
            double value = 0;
            if (!ParseTypedDouble(settings.VariableValues[row], value) ||
                value != inputs.Number(*input))
                notTaken << QStringLiteral("%1 (fixed while the SourceMeter is validated)")
                                .arg(RowName(row));
            continue;
        }
        if (!TakeValue(inputs, *input, acceptance, settings.VariableValues[row]))
            notTaken << QStringLiteral("%1 ('%2')").arg(RowName(row), settings.VariableValues[row]);
    }
    return notTaken;
}

bool ReadExperimentSettings(const QString& dataFilePath, TDataFileSettings& settings,
                            QString& errorText)
{
    QFile file(dataFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = file.errorString();
        return false;
    }
    // Only the head is read: a month's file, the program's own recovered one included, is
    // as much a data file as an hour's. What was read names the line a foreign file fails at.
    QByteArray head;
    if (!ReadDataFileHead(file, head, errorText) && head.isEmpty()) return false;
    return ReadDataFileSettings(head, settings, errorText);
}

} // namespace oxtiva
