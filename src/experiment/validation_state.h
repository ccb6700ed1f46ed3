#pragma once

#include "experiment/instrument_alarm.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

namespace oxtiva
{

// Which instruments are validated, and what the validations and the pump's set-up have
// reported, a line at a time. Nothing is sourced or read before both are validated. A
// window shows the flags as its "Validated" boxes and the lines in its configuration memo.
class TValidationState : public QObject
{
    Q_OBJECT

  public:
    explicit TValidationState(QObject* parent = nullptr) : QObject(parent) {}

    bool Validated(TInstrument aInstrument) const
    {
        return fValidated[static_cast<std::size_t>(aInstrument)];
    }
    void SetValidated(TInstrument aInstrument, bool aValidated);
    bool BothValidated() const { return fValidated[0] && fValidated[1]; }

    void AppendLine(const QString& aLine);
    const QStringList& Lines() const { return fLines; }

  signals:
    void ValidatedChanged(oxtiva::TInstrument instrument, bool validated);
    void LineAppended(const QString& line);

  private:
    std::array<bool, InstrumentCount> fValidated{};
    QStringList fLines;
};

} // namespace oxtiva
