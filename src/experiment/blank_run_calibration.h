#pragma once

#include "records/settings_file.h"

#include <QObject>
#include <QString>

#include <optional>

namespace oxtiva
{

class TExperimentInputs;
class TOxygenContent;

// "Calibrate" beside "Blank run, empty cell" under the cell constants: over a run of the
// empty cell it fits the gas volume of the hot part and the chosen leak law's constants,
// says what they are with their errors and what they stood on, and stores them as the
// cell's constants: in the inputs, from the time of the calibration on like any other
// change, and in the settings file aSettingsPath, from which the next experiment starts.
// "Undo" brings back the constants before it, in both.
class TBlankRunCalibration : public QObject
{
    Q_OBJECT

  public:
    TBlankRunCalibration(TExperimentInputs& aInputs, TOxygenContent& aBalance,
                         QString aSettingsPath, QObject* parent = nullptr);

    void Calibrate();
    void Undo();
    // Puts the stored calibration into the inputs at start-up and says where they came from.
    void LoadStored();

    // What the last calibration, its undoing or the stored one says.
    const QString& Text() const { return fText; }
    bool Undoable() const { return fBefore.has_value(); }

  signals:
    void Changed();

  private:
    struct TBefore {
        double VolumeL;
        double Alpha;
        double Seal;
        std::optional<TCellCalibration> Stored;
    };

    void Say(const QString& aText);

    TExperimentInputs& fInputs;
    TOxygenContent& fBalance;
    QString fSettingsPath;
    std::optional<TBefore> fBefore;
    QString fText;
};

} // namespace oxtiva
