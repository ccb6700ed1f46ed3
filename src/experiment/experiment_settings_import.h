#pragma once

#include "records/data_file_settings.h"

#include <QString>
#include <QStringList>

namespace oxtiva
{

class TExperimentInputs;
enum class TNumberInput;

// Which values the experiment takes now, as the operator's typing would be taken: a value
// out of an input's range is refused, and some inputs are fixed for a while (the pump
// limits and the data-point length once the SourceMeter's thread runs).
class TInputAcceptance
{
  public:
    virtual ~TInputAcceptance() = default;
    virtual bool Fixed(TNumberInput input) const = 0;
    virtual bool Refuses(TNumberInput input, double value) const = 0;
};

// Puts an experiment's settings, read from one of its data files, into the inputs of
// "Experiment data", the sample's names and the notes, so a run continued after a crash or
// repeated later starts from the operator's constants rather than the defaults. A value
// the inputs cannot take is left as it was and named in the result.
QStringList ApplyExperimentSettings(TExperimentInputs& inputs, const TDataFileSettings& settings,
                                    const TInputAcceptance& acceptance);

// Reads the settings from the head of a data file; false with the reason when the file
// cannot be read as one.
bool ReadExperimentSettings(const QString& dataFilePath, TDataFileSettings& settings,
                            QString& errorText);

} // namespace oxtiva
