#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace oxtiva
{

class TSerialPort;

// The pump's protection levels as the operator typed them.
struct TPumpLimits {
    double CurrentA = 0.001;
    double VoltageV = 0.9;
    bool operator==(const TPumpLimits&) const = default;
};

// The limits the instrument is given: their magnitudes, at most 0.005 A and 1.1 V.
TPumpLimits SentLimits(const TPumpLimits& limits);

// A setting the instrument did not confirm: what it is, the value sent, what it answered
// ("no answer" when the reply held no field for it).
struct TSettingMismatch {
    QString Setting;
    QString Sent;
    QString Answered;
    bool operator==(const TSettingMismatch&) const = default;
};

// "current protection level: sent 0.001, the instrument answered +1.000000E+00"
QString MismatchText(const TSettingMismatch& mismatch);

// Which settings a read-back covers: the whole set-up, or what protects the cell and shapes
// a reading without the source, which the pump thread reads back on its own.
enum class TSmuCheck { WholeSetup, Protection };

// One query line for every setting of the check: terminals, (source function, current
// level, output,) voltage and current protection levels, concurrent measurement, the
// measured functions and the reading's elements.
QByteArray SmuSetupQuery(TSmuCheck check);

// Each setting whose answer in reply (the answers of SmuSetupQuery, ";"-separated)
// differs from what the set-up with these limits sends; empty when all agree.
QList<TSettingMismatch> SmuSetupMismatches(const QByteArray& reply, const TPumpLimits& limits,
                                           TSmuCheck check);

// The answer of an instrument that has forgotten its set-up, as at power-on: front
// terminals, or the power-on protection levels (21 V, 105 µA).
bool AnswersAsPoweredOn(const QByteArray& reply, TSmuCheck check);

// What a read-back found.
struct TSmuSetupReport {
    QByteArray Status; // the exchange's failure; empty when the instrument answered
    QByteArray Reply;
    QList<TSettingMismatch> Mismatches;
    bool Confirmed() const { return Status.isEmpty() && Mismatches.isEmpty(); }
};

// Reads back the check's settings in one exchange.
TSmuSetupReport ReadBackSmuSetup(TSerialPort& com, const TPumpLimits& limits, TSmuCheck check);

// Sends the set-up sequence (SmuSetupCommands), then reads the whole set-up back.
TSmuSetupReport SetUpSmuAndReadBack(TSerialPort& com, const TPumpLimits& limits);

// Sends the two protection levels as the set-up does, then reads back what protects the
// cell.
TSmuSetupReport SendLimitsAndReadBack(TSerialPort& com, const TPumpLimits& limits);

} // namespace oxtiva
