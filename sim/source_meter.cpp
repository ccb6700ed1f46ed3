/*
 * Answers the SourceMeter's SCPI commands against two groups of state. fDrive holds the source
 * function, levels, limits and output switch, and is handed to the cell model for every reading.
 * fSense holds the terminals, concurrent flag, measured functions and reading elements, and is
 * only stored and read back. Execute tries queries before setters, sends "SOUR:" and "SENS:"
 * headers to their helpers, and falls through to the next handler whenever one declines. Reset
 * restores both groups, on *RST and at power-on.
 */
#include "source_meter.h"

#include <cstdio>

#include "measurement_noise.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

namespace oxtiva::sim
{

namespace
{

// Limits and levels share the same top values, 21 V and 1.05 A; levels may also be as far
// negative.
constexpr double MaxVoltageLimit = 21;
constexpr double MaxCurrentLimit = 1.05;
constexpr double MaxVoltageLevel = 21;
constexpr double MaxCurrentLevel = 1.05;

// Set-up commands the instrument accepts that change nothing the model cares about.
bool IsAcceptedSetting(const std::string& header)
{
    static const std::set<std::string, std::less<>> accepted = {"SOUR:VOLT:MODE",
                                                                "SOUR:CURR:MODE",
                                                                "SOUR:VOLT:RANG:AUTO",
                                                                "SOUR:CURR:RANG:AUTO",
                                                                "SOUR:VOLT:RANG",
                                                                "SOUR:CURR:RANG",
                                                                "SENS:VOLT:NPLC",
                                                                "SENS:CURR:NPLC",
                                                                "SENS:CURR:RANG:AUTO",
                                                                "SENS:VOLT:RANG:AUTO",
                                                                "SENS:CURR:RANG",
                                                                "SENS:VOLT:RANG",
                                                                "INIT",
                                                                "*CLS",
                                                                "SYST:BEEP:STAT",
                                                                "DISP:ENAB",
                                                                "ARM:COUN",
                                                                "TRIG:COUN",
                                                                "SYST:AZER:STAT",
                                                                "SYST:AZER"};
    return accepted.count(header) > 0;
}

// Any value NumericParameter returns is pulled into [minValue, maxValue] again, so a voltage level
// of 30 would become 21.
std::optional<double> Limited(const std::string& parameter, double minValue, double maxValue,
                              double defaultValue)
{
    auto value = NumericParameter(parameter, minValue, maxValue, defaultValue);
    if (!value) return std::nullopt;
    return std::fmin(std::fmax(*value, minValue), maxValue);
}

// The cast to unsigned char keeps toupper defined for bytes above 127.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "\"VOLT\", \"CURR:DC\"" as the instrument names them: "VOLT:DC", "CURR:DC".
std::optional<std::vector<std::string>> FunctionList(const std::string& parameter)
{
    std::vector<std::string> functions;
    std::string item;
    // Quotes, spaces and tabs are dropped and the name is matched by prefix: "volt", "VOLTage" and
    // "VOLT:DC" all become "VOLT:DC". An empty item, as from "" or a trailing comma, matches
    // nothing and fails the whole list.
    const auto take = [&] {
        std::string name;
        for (char c : item)
            if (c != '"' && c != '\'' && c != ' ' && c != '\t') name += c;
        name = Upper(name);
        if (name.rfind("VOLT", 0) == 0)
            name = "VOLT:DC";
        else if (name.rfind("CURR", 0) == 0)
            name = "CURR:DC";
        else if (name.rfind("RES", 0) == 0)
            name = "RES";
        else
            return false;
        functions.push_back(name);
        item.clear();
        return true;
    };
    // Items are split at every comma; quotes do not protect one.
    for (char c : parameter) {
        if (c != ',') {
            item += c;
        } else if (!take()) {
            return std::nullopt;
        }
    }
    // The text after the last comma is still pending, and it is taken here.
    if (!take()) return std::nullopt;
    return functions;
}

// "%+.6E" always writes a sign and seven digits: 1.05e-4 becomes "+1.050000E-04".
std::string Scientific(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.6E", value);
    return text;
}

} // namespace

// Order matters where headers overlap. "SENS:FUNC" starts with "SENS:", so ExecuteSense sees it
// first and declines, and ExecuteSenseSetting handles it. A bad value for ":SENS:VOLT:PROT" is
// declined by all three handlers and by the accepted list, so Execute returns false.
bool TSourceMeter::Execute(const TScpiCommand& command, std::vector<TReply>& replies)
{
    const std::string& h = command.header;
    if (h == "*IDN?") {
        replies.push_back({"OXTIVA CELLSIM,SourceMeter 2401,0000001,SIM 1.0", TReplyKind::Text});
        return true;
    }
    if (h == "*RST") {
        Reset();
        return true;
    }
    if (ExecuteEventStatusEnable(command, replies)) return true;
    // The model does everything at once, so no operation is ever pending and the answer is always
    // "1".
    if (h == "*OPC?") {
        replies.push_back({"1", TReplyKind::Text});
        return true;
    }
    // The three headers give the same newly computed reading.
    if (h == "READ?" || h == "MEAS?" || h == "FETC?") {
        replies.push_back(Reading());
        return true;
    }
    if (ExecuteSourceQuery(h, replies) || ExecuteSettingQuery(h, replies)) return true;
    // A parameter BooleanParameter cannot read leaves the output as it was and makes the command
    // fail.
    if (h == "OUTP:STAT" || h == "OUTP") {
        auto on = BooleanParameter(command.parameter);
        if (on) fDrive.output = *on;
        return on.has_value();
    }
    if (h.rfind("SOUR:", 0) == 0 && ExecuteSource(command)) return true;
    if (h.rfind("SENS:", 0) == 0 && ExecuteSense(command)) return true;
    if (ExecuteSenseSetting(command)) return true;
    return IsAcceptedSetting(h);
}

// The base instrument's power-on first, then the same state *RST gives.
void TSourceMeter::PowerOn()
{
    TInstrument::PowerOn();
    Reset();
}

// *RST leaves the event status enable register alone.
void TSourceMeter::Reset()
{
    // Both groups take their structs' defaults; the event status enable register lives elsewhere
    // and is kept.
    fDrive = TPumpDrive{};
    fSense = TSmuSenseSettings{};
}

bool TSourceMeter::ExecuteSenseSetting(const TScpiCommand& command)
{
    const std::string& h = command.header;
    if (h == "ROUT:TERM") {
        // Only "REAR" and "FRON" are taken; anything else fails and keeps the terminals.
        const std::string side = NormalizedWordPath(command.parameter);
        if (side != "REAR" && side != "FRON") return false;
        fSense.rearTerminals = side == "REAR";
        return true;
    }
    if (h == "SENS:FUNC:CONC") {
        auto on = BooleanParameter(command.parameter);
        if (on) fSense.concurrent = *on;
        return on.has_value();
    }
    // Without concurrent measuring the new list replaces the old; with it, new names are appended
    // and duplicates skipped. With ["CURR:DC"] and concurrent on, ":SENS:FUNC \"VOLT\"" gives
    // ["CURR:DC", "VOLT:DC"]; with it off, only ["VOLT:DC"].
    if (h == "SENS:FUNC:ON" || h == "SENS:FUNC") {
        auto functions = FunctionList(command.parameter);
        if (!functions) return false;
        if (!fSense.concurrent) fSense.functions.clear();
        for (const std::string& f : *functions)
            if (std::find(fSense.functions.begin(), fSense.functions.end(), f) ==
                fSense.functions.end())
                fSense.functions.push_back(f);
        return true;
    }
    // Stored upper-cased with spaces and quotes removed but otherwise unchecked, so "volt, curr"
    // is echoed as "VOLT,CURR". Reading does not consult it.
    if (h == "FORM:ELEM" || h == "FORM:ELEM:SENS") {
        std::string elements;
        for (char c : Upper(command.parameter))
            if (c != ' ' && c != '"') elements += c;
        if (elements.empty()) return false;
        fSense.elements = elements;
        return true;
    }
    return false;
}

// What the program reads back to confirm its set-up: terminals, protection levels,
// measured functions and the elements of a reading.
bool TSourceMeter::ExecuteSettingQuery(const std::string& h, std::vector<TReply>& replies) const
{
    // Every branch fills text, and the single reply is pushed after the chain, so a recognised
    // query always gets one reply.
    std::string text;
    if (h == "ROUT:TERM?") {
        text = fSense.rearTerminals ? "REAR" : "FRON";
    } else if (h == "SENS:VOLT:PROT:LEV?" || h == "SENS:VOLT:PROT?") {
        text = Scientific(fDrive.voltageLimit);
    } else if (h == "SENS:CURR:PROT:LEV?" || h == "SENS:CURR:PROT?") {
        text = Scientific(fDrive.currentLimit);
    } else if (h == "SENS:FUNC:CONC?") {
        text = fSense.concurrent ? "1" : "0";
    } else if (h == "SENS:FUNC?" || h == "SENS:FUNC:ON?") {
        // Each name is quoted and comma-separated, as "\"VOLT:DC\",\"CURR:DC\""; an empty list
        // answers an empty line.
        for (const std::string& f : fSense.functions)
            text += (text.empty() ? "\"" : ",\"") + f + "\"";
    } else if (h == "FORM:ELEM?" || h == "FORM:ELEM:SENS?") {
        text = fSense.elements;
    } else {
        return false;
    }
    replies.push_back({text, TReplyKind::Text});
    return true;
}

// What the program reads back to confirm the state it left the pump in.
bool TSourceMeter::ExecuteSourceQuery(const std::string& h, std::vector<TReply>& replies) const
{
    // Levels are written in the same "%+.6E" form as Scientific. Both levels are kept whichever
    // function is sourced, so either can be read back.
    char level[32];
    if (h == "SOUR:FUNC?" || h == "SOUR:FUNC:MODE?") {
        replies.push_back({fDrive.voltageSource ? "VOLT" : "CURR", TReplyKind::Text});
    } else if (h == "SOUR:CURR:LEV?" || h == "SOUR:CURR?" || h == "SOUR:CURR:LEV:IMM:AMPL?") {
        std::snprintf(level, sizeof level, "%+.6E", fDrive.currentLevel);
        replies.push_back({level, TReplyKind::Text});
    } else if (h == "SOUR:VOLT:LEV?" || h == "SOUR:VOLT?" || h == "SOUR:VOLT:LEV:IMM:AMPL?") {
        std::snprintf(level, sizeof level, "%+.6E", fDrive.voltageLevel);
        replies.push_back({level, TReplyKind::Text});
    } else if (h == "OUTP:STAT?" || h == "OUTP?") {
        replies.push_back({fDrive.output ? "1" : "0", TReplyKind::Text});
    } else {
        return false;
    }
    return true;
}

// Setting a level does not switch the source function, and switching the function keeps both
// levels. An unusable level parameter keeps the old level and fails.
bool TSourceMeter::ExecuteSource(const TScpiCommand& command)
{
    const std::string& h = command.header;
    if (h == "SOUR:FUNC" || h == "SOUR:FUNC:MODE") {
        const std::string function = NormalizedWordPath(command.parameter);
        if (function != "VOLT" && function != "CURR") return false;
        fDrive.voltageSource = function == "VOLT";
        return true;
    }
    if (h == "SOUR:VOLT:LEV" || h == "SOUR:VOLT" || h == "SOUR:VOLT:LEV:IMM:AMPL") {
        auto level = Limited(command.parameter, -MaxVoltageLevel, MaxVoltageLevel, 0);
        if (level) fDrive.voltageLevel = *level;
        return level.has_value();
    }
    if (h == "SOUR:CURR:LEV" || h == "SOUR:CURR" || h == "SOUR:CURR:LEV:IMM:AMPL") {
        auto level = Limited(command.parameter, -MaxCurrentLevel, MaxCurrentLevel, 0);
        if (level) fDrive.currentLevel = *level;
        return level.has_value();
    }
    return false;
}

// ":SENS:VOLT:PROT 1" sets the level as ":SENS:VOLT:PROT:LEV 1" does: LEVel is the
// default node, so the program's set-up first sets 1 V and then its real limit.
bool TSourceMeter::ExecuteSense(const TScpiCommand& command)
{
    const std::string& h = command.header;
    // Limited keeps the voltage limit within 1 mV to 21 V, with 21 V as the default it passes to
    // NumericParameter. The current limit below is kept within 1 nA to 1.05 A, with 105 uA as the
    // default.
    if (h == "SENS:VOLT:PROT" || h == "SENS:VOLT:PROT:LEV") {
        auto limit = Limited(command.parameter, 1e-3, MaxVoltageLimit, 21);
        if (limit) fDrive.voltageLimit = std::fabs(*limit);
        return limit.has_value();
    }
    if (h == "SENS:CURR:PROT" || h == "SENS:CURR:PROT:LEV") {
        auto limit = Limited(command.parameter, 1e-9, MaxCurrentLimit, 1.05e-4);
        if (limit) fDrive.currentLimit = std::fabs(*limit);
        return limit.has_value();
    }
    return false;
}

// The cell model turns the drive settings into the pump's voltage and current. Voltage noise has a
// scale of 20 uV, and current noise 1 nA plus (1e-5 + fCurrentNoise) times the current's size: at
// 1e-4 A with fCurrentNoise 0, that is 1e-9 + 1e-9 = 2e-9 A.
TReply TSourceMeter::Reading()
{
    const TPumpElectrical pump = fCell.Pump(fDrive);
    const double volts = pump.voltage + fNoise.Next(20e-6);
    const double amperes =
        pump.current + fNoise.Next(1e-9 + (1e-5 + fCurrentNoise) * std::fabs(pump.current));
    return {FormatSmuReading(volts, amperes), TReplyKind::Reading};
}

} // namespace oxtiva::sim
