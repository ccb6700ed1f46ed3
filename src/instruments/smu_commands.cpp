/*
 * Builds the SourceMeter's command lines and checks its replies. SmuSetupCommands gives the full
 * set-up sequence, and the source commands set a current or voltage level and switch the output
 * on. ConfirmsCurrentSource and ConfirmsVoltageSource check a read-back of the source against the
 * level text that was sent. CurrentLevelText and ClampedSourceVoltage produce that level text.
 * SplitReadingFields cuts a comma-separated reading into fields, honouring double-quoted fields
 * and stopping at a NUL byte.
 */
#include "instruments/smu_commands.h"

#include "instruments/smu_setup_check.h"
#include "records/number_format.h"

#include <algorithm>
#include <cmath>

namespace oxtiva
{

namespace
{

// Every control byte and the space count as blank, so a trailing "\r" ends a field and is skipped;
// NUL is excluded because it ends the reply instead.
bool IsSeparatorBlank(char c)
{
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

// A field in double quotes, with "" standing for one quote; i is left after it.
QByteArray QuotedField(const QByteArray& text, qsizetype& i)
{
    QByteArray field;
    // Called with i on the opening quote. A field with no closing quote takes everything up to the
    // end of text.
    for (++i; i < text.size(); ++i) {
        if (text[i] != '"') {
            field += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
        } else {
            ++i;
            break;
        }
    }
    return field;
}

// Stops at a blank, a comma or a NUL, so it may return an empty field when i already stands on a
// comma.
QByteArray PlainField(const QByteArray& text, qsizetype& i)
{
    const qsizetype start = i;
    while (i < text.size() && !IsSeparatorBlank(text[i]) && text[i] != ',' && text[i] != '\0')
        ++i;
    return text.mid(start, i - start);
}

void SkipBlanks(const QByteArray& text, qsizetype& i)
{
    while (i < text.size() && IsSeparatorBlank(text[i]))
        ++i;
}

} // namespace

QList<QByteArray> SmuSetupCommands(double aCurrentLimit, double aVoltageLimit)
{
    // The limits are clamped and made positive here, so the protection levels sent match what
    // SmuSetupMismatches expects back.
    const TPumpLimits sent = SentLimits({aCurrentLimit, aVoltageLimit});
    const double currentLimit = sent.CurrentA;
    const double voltageLimit = sent.VoltageV;
    // The voltage source is set up first and the current source last, so the sequence leaves a 0 A
    // current source with the output on. ":FORM:ELEM VOLT,CURR" fixes the reading's field order as
    // voltage, then current.
    return {"*RST\r",
            ":ROUT:TERM REAR\r",
            ":SOUR:FUNC VOLT\r",
            ":SOUR:VOLT:MODE FIXED\r",
            ":SOUR:VOLT:RANGE:AUTO 1\r",
            ":SOUR:VOLT:LEVEL 0\r",
            ":SOUR:FUNC CURR\r",
            ":SOUR:CURR:MODE FIXED\r",
            ":SOUR:CURR:RANGE:AUTO 1\r",
            ":SOUR:CURR:LEVEL 0\r",
            ":SENS:VOLT:PROT 1\r",
            ":SENS:VOLT:PROT:LEV " + ScpiGeneral(voltageLimit).toLatin1() + "\r",
            ":SENS:CURR:PROT 1\r",
            ":SENS:CURR:PROT:LEV " + ScpiGeneral(currentLimit).toLatin1() + "\r",
            ":SENS:FUNC:CONC ON\r",
            ":SENS:FUNC:ON \"VOLT\", \"CURR\"\r",
            ":SENS:VOLT:NPLC MIN\r",
            ":SENS:CURR:RANGE:AUTO 1\r",
            ":FORM:ELEM VOLT,CURR\r",
            ":OUTPUT:STATE 1\r"};
}

QByteArray SourceCurrentCommand(const QByteArray& levelText)
{
    // All three commands go on one line, so a single exchange switches the function, sets the
    // level and turns the output on.
    return ":SOUR:FUNC CURR;:SOUR:CURR:LEV " + levelText + ";:OUTPUT:STATE 1\r";
}

QByteArray SourceVoltageCommand(const QByteArray& levelText)
{
    return ":SOUR:FUNC VOLT;:SOUR:VOLT:LEV " + levelText + ";:OUTPUT:STATE 1\r";
}

namespace
{

// "FUNC;level;output" as the instrument answers a read-back of its source.
bool ConfirmsSource(const QByteArray& reply, const QByteArray& function,
                    const QByteArray& levelText)
{
    // A reply such as "CURR;+1.000000E-05;1" checked against "0.000010" passes: the prefix
    // matches, the difference is 0 and the output is 1. Anything other than exactly three fields
    // fails.
    const QList<QByteArray> fields = reply.split(';');
    if (fields.size() != 3) return false;
    bool levelOk = false;
    bool wantedOk = false;
    bool outputOk = false;
    const double level = fields[1].trimmed().toDouble(&levelOk);
    const double wanted = levelText.toDouble(&wantedOk);
    const int output = fields[2].trimmed().toInt(&outputOk);
    // The level goes out with six decimals: half the last digit tells rounding from
    // another level.
    return fields[0].trimmed().toUpper().startsWith(function) && levelOk && wantedOk &&
           std::fabs(level - wanted) < 0.5e-6 && outputOk && output == 1;
}

} // namespace

bool ConfirmsCurrentSource(const QByteArray& reply, const QByteArray& levelText)
{
    return ConfirmsSource(reply, "CURR", levelText);
}

bool ConfirmsVoltageSource(const QByteArray& reply, const QByteArray& levelText)
{
    return ConfirmsSource(reply, "VOLT", levelText);
}

QByteArray CurrentLevelText(double microAmperes)
{
    // The input is in microamperes, so 10 µA gives 0.00001 A. An infinite or NaN result falls back
    // to a zero level rather than sending unparsable text.
    const double amperes = microAmperes / 1000000;
    if (!std::isfinite(amperes)) return "0.0";
    return ScpiFixed6(amperes).toLatin1();
}

TSourceVoltage ClampedSourceVoltage(double volts)
{
    TSourceVoltage result{static_cast<float>(volts), ScpiFixed6(volts).toLatin1()};
    // The negated comparisons also catch NaN: NaN fails ">= -1" and becomes -1. A value of 1.2
    // becomes {1, "1"}. The text is formatted before clamping and is replaced whenever a clamp
    // applies.
    if (!(result.Value >= -1)) result = {-1, "-1"};
    if (!(result.Value <= 1)) result = {1, "1"};
    return result;
}

QList<QByteArray> SplitReadingFields(const QByteArray& reply)
{
    QList<QByteArray> fields;
    qsizetype i = 0;
    SkipBlanks(reply, i);
    // "+1.0E-01,-2.0E-06\r" gives two fields: the "\r" is blank and is skipped, and the loop ends
    // at the end of the reply or at a NUL.
    while (i < reply.size() && reply[i] != '\0') {
        fields.append(reply[i] == '"' ? QuotedField(reply, i) : PlainField(reply, i));
        SkipBlanks(reply, i);
        if (i < reply.size() && reply[i] == ',') {
            // A comma that is the reply's last byte still adds an empty last field, so "a," yields
            // two fields.
            if (i + 1 == reply.size()) fields.append(QByteArray());
            ++i;
            SkipBlanks(reply, i);
        }
    }
    return fields;
}

} // namespace oxtiva
