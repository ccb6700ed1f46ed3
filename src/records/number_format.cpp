/*
 * Turns doubles into the texts the grid, files and instrument commands use, and reads such texts
 * back, working from TDecimalDigits rather than QLocale's own number formatting, so that only the
 * separator depends on the locale. FormatGeneral and FormatFloat split a value into decimal digits
 * and an exponent, round them, and lay them out as plain, scientific or picture text. The SCPI
 * variants pin the separator to '.'. Reading goes the other way: NumberPrefixLength finds how far
 * the text is a number, ConvertNumber hands that prefix to std::from_chars, and
 * ConversionErrorPosition turns both into a 1-based position of the first character left over.
 */
#include "records/number_format.h"

#include "records/decimal_digits.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace oxtiva
{

namespace
{

// Texts for values that have no digits; the data files have always shown them so.
std::optional<QString> NonFiniteText(double value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return std::nullopt;
}

QString Zeros(int count)
{
    // A count of zero or below gives an empty text.
    return count > 0 ? QString(count, QLatin1Char('0')) : QString();
}

// Positions past the end of digits read as '0', so a range may reach beyond the stored digits:
// digits "15" from 0 to 4 gives "1500".
QString DigitsText(const std::string& digits, int from, int to)
{
    QString text;
    for (int i = from; i < to; ++i)
        text += i < static_cast<int>(digits.size()) ? QLatin1Char(digits[i]) : QLatin1Char('0');
    return text;
}

// Plain notation of 0.d1d2... x 10^exp10 without trailing zeros.
QString PlainText(const TDecimalDigits& d, QChar separator)
{
    const int n = static_cast<int>(d.Digits.size());
    // With Exp10 at or below zero every digit lies after the separator: digits "25" with Exp10 -2
    // give "0.00025".
    if (d.Exp10 <= 0)
        return QStringLiteral("0") + separator + Zeros(-d.Exp10) + DigitsText(d.Digits, 0, n);
    // Every digit is an integer one and the rest of the integer part is zeros, with no separator:
    // "15" with Exp10 4 gives "1500".
    if (d.Exp10 >= n) return DigitsText(d.Digits, 0, n) + Zeros(d.Exp10 - n);
    // Otherwise the separator falls inside the digits: "15" with Exp10 1 gives "1.5".
    return DigitsText(d.Digits, 0, d.Exp10) + separator + DigitsText(d.Digits, d.Exp10, n);
}

QString ScientificText(const TDecimalDigits& d, QChar separator)
{
    const int n = static_cast<int>(d.Digits.size());
    QString text = DigitsText(d.Digits, 0, 1);
    if (n > 1) text += separator + DigitsText(d.Digits, 1, n);
    // The exponent is one less than Exp10 because the mantissa is written as d1.d2... rather than
    // 0.d1d2...: digits "15" with Exp10 -5 give "1.5E-6".
    return text + QStringLiteral("E") + QString::number(d.Exp10 - 1);
}

// A picture pattern taken apart: "0000", "0.000 000", "0.00000E+0", "0.000000E+00".
struct TPicture {
    int IntegerDigits = 1;
    QString Fraction; // '0' for a digit, ' ' for a blank between digits
    bool Scientific = false;
    bool ExponentPlus = false; // "E+" writes the sign of every exponent, "E-" only a minus
    int ExponentDigits = 1;

    int FractionDigits() const { return static_cast<int>(Fraction.count(QLatin1Char('0'))); }
};

// Reads leading zeros as integer digits, then an optional '.' with zeros and blanks, then an
// optional "E+" or "E-" with exponent zeros. Any character left over, no integer digit, or an
// exponent without zeros makes the pattern unusable. "0.000000E+00" gives one integer digit, six
// fraction digits, a written plus and two exponent digits.
std::optional<TPicture> ParsePicture(QStringView pattern)
{
    TPicture p;
    qsizetype i = 0;
    while (i < pattern.size() && pattern[i] == QLatin1Char('0'))
        ++i;
    p.IntegerDigits = static_cast<int>(i);
    if (i < pattern.size() && pattern[i] == QLatin1Char('.')) {
        ++i;
        while (i < pattern.size() &&
               (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char(' ')))
            p.Fraction += pattern[i++];
    }
    // The letter matches in either case, but only together with a sign, so a lone trailing "E" is
    // left over and rejects the pattern.
    if (i + 1 < pattern.size() && pattern[i].toUpper() == QLatin1Char('E') &&
        (pattern[i + 1] == QLatin1Char('+') || pattern[i + 1] == QLatin1Char('-'))) {
        p.Scientific = true;
        p.ExponentPlus = pattern[i + 1] == QLatin1Char('+');
        i += 2;
        const qsizetype start = i;
        while (i < pattern.size() && pattern[i] == QLatin1Char('0'))
            ++i;
        p.ExponentDigits = static_cast<int>(i - start);
    }
    if (i != pattern.size() || p.IntegerDigits == 0 || (p.Scientific && p.ExponentDigits == 0))
        return std::nullopt;
    return p;
}

// Copies each blank of the pattern's fraction and fills each '0' with the next digit from
// firstDigit on, or with '0' once the digits run out: "000 000" with digits "25" gives "250 000".
QString FractionText(const TPicture& p, const std::string& digits, int firstDigit)
{
    QString text;
    int next = firstDigit;
    for (QChar c : p.Fraction) {
        if (c == QLatin1Char(' ')) {
            text += c;
            continue;
        }
        text +=
            next < static_cast<int>(digits.size()) ? QLatin1Char(digits[next]) : QLatin1Char('0');
        ++next;
    }
    return text;
}

QString SignText(const TDecimalDigits& d)
{
    // A value whose digits are zero gets no minus sign, so no "-0" text is written.
    return d.Negative && !d.IsZero() ? QStringLiteral("-") : QString();
}

QString FixedPicture(const TPicture& p, TDecimalDigits d, QChar separator)
{
    // The digits kept are those up to the last fraction place: 3.14159 under "0.00" has Exp10 1,
    // so 1 + 2 = 3 digits are asked for.
    d.RoundToDigits(d.Exp10 + p.FractionDigits());
    const int intCount = std::max(d.Exp10, 0);
    QString integer = DigitsText(d.Digits, 0, intCount);
    // Integer places the pattern asks for beyond those of the value become leading zeros: 42 under
    // "0000" gives "0042". A value below one has no integer digits and gets "0".
    if (integer.size() < p.IntegerDigits)
        integer = Zeros(p.IntegerDigits - integer.size()) + integer;
    // Digits of the fraction: the ones after the integer part, led by zeros when the
    // number is below 0.1.
    std::string fraction(static_cast<std::size_t>(std::max(-d.Exp10, 0)), '0');
    if (intCount < static_cast<int>(d.Digits.size())) fraction += d.Digits.substr(intCount);
    // A zero value leaves the fraction empty, so FractionText fills every place with '0'.
    if (d.IsZero()) fraction.clear();
    QString text = SignText(d) + integer;
    // A pattern without fraction places, such as "0000", writes no separator.
    if (!p.Fraction.isEmpty()) text += separator + FractionText(p, fraction, 0);
    return text;
}

QString ScientificPicture(const TPicture& p, TDecimalDigits d, QChar separator)
{
    // Only one integer digit is written in scientific patterns ("0.000E+0").
    d.RoundToDigits(1 + p.FractionDigits());
    // Zero has no exponent of its own and is written as 0 with exponent 0. Otherwise 0.00123,
    // which is 0.123 x 10^-2, gets exponent -3 and reads "1.23E-3" under "0.00E+0".
    const int exponent = d.IsZero() ? 0 : d.Exp10 - 1;
    QString text = SignText(d) + DigitsText(d.IsZero() ? std::string("0") : d.Digits, 0, 1);
    if (!p.Fraction.isEmpty())
        text += separator + FractionText(p, d.IsZero() ? std::string() : d.Digits, 1);
    // The exponent's magnitude is padded to the pattern's exponent digits. Its sign is added
    // apart: '-' for any negative exponent, and '+' for the rest only under "E+". Exponent 5 gives
    // "E+05" under "E+00" and "E5" under "E-0".
    QString expDigits = QString::number(std::abs(exponent));
    if (expDigits.size() < p.ExponentDigits)
        expDigits = Zeros(p.ExponentDigits - expDigits.size()) + expDigits;
    const QString sign =
        exponent < 0 ? QStringLiteral("-") : (p.ExponentPlus ? QStringLiteral("+") : QString());
    return text + QStringLiteral("E") + sign + expDigits;
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Length of the longest prefix of text that reads as a number with the given separator:
// optional sign, digits with at most one separator (at least one digit), optional
// exponent. An exponent without digits does not belong to the number.
qsizetype NumberPrefixLength(QStringView text, QChar separator)
{
    qsizetype i = 0;
    const auto isDigit = [&](qsizetype k) {
        return k < text.size() && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9');
    };
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    qsizetype mantissaDigits = 0;
    while (isDigit(i))
        ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == separator) {
        ++i;
        while (isDigit(i))
            ++i, ++mantissaDigits;
    }
    // A sign or separator with no digit beside it is no number at all, so "-" and "." both give 0.
    if (mantissaDigits == 0) return 0;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < text.size() && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-'))) ++k;
        // The exponent counts only when a digit follows its letter and optional sign, so "1.5e"
        // and "1.5e+x" both end after "1.5".
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            i = k;
        }
    }
    return i;
}

// Converts a prefix already checked by NumberPrefixLength; false when it overflows.
bool ConvertNumber(QStringView number, QChar separator, double& value)
{
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(number.size()));
    for (QChar c : number) {
        if (c == QLatin1Char('+') && ascii.empty()) continue; // from_chars takes no plus sign
        // The given separator becomes '.', the only one from_chars reads; every other character of
        // a checked prefix is a digit, a sign or 'e'/'E'.
        ascii += c == separator ? '.' : static_cast<char>(c.unicode());
    }
    double parsed = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    // from_chars reports overflow and underflow alike as out of range. A minus right after the
    // exponent letter tells them apart, and the zero keeps the text's sign.
    if (ec == std::errc::result_out_of_range) {
        // An underflow reads as zero; an overflow is no reading at all.
        const auto e = ascii.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < ascii.size() && ascii[e + 1] == '-';
        if (!tiny) return false;
        parsed = ascii.front() == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != ascii.data() + ascii.size()) {
        return false;
    }
    value = parsed;
    return true;
}

int ConversionErrorPosition(QStringView text, QChar separator, double& value)
{
    const qsizetype length = NumberPrefixLength(text, separator);
    // 1 is returned both when no number starts the text and when the number overflows, pointing at
    // the text's first character.
    if (length == 0) return 1;
    if (!ConvertNumber(text.first(length), separator, value)) return 1;
    // After a converted prefix the value is kept even when characters follow: "12.5V" stores 12.5
    // and returns 5, the position of 'V'.
    return length == text.size() ? 0 : static_cast<int>(length) + 1;
}

} // namespace

QChar LocaleDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    // QLocale gives the separator as text; an empty one falls back to '.'.
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

QString FormatGeneral(double value)
{
    return FormatGeneral(value, LocaleDecimalSeparator());
}

QString FormatGeneral(double value, QChar decimalSeparator)
{
    if (auto text = NonFiniteText(value)) return *text;
    TDecimalDigits d = TDecimalDigits::Of(value);
    // Keeping 15 significant digits hides the binary noise of a double, so 0.1 + 0.2 prints as
    // "0.3".
    d.RoundToDigits(15);
    d.TrimTrailingZeros();
    if (d.IsZero()) return QStringLiteral("0");
    // Exp10 from -3 to 15 covers magnitudes from 1E-4 up to below 1E15. 0.0001 is 0.1 x 10^-3 and
    // prints plain; 1E15 is 0.1 x 10^16 and prints "1E15".
    const QString body = (d.Exp10 >= -3 && d.Exp10 <= 15) ? PlainText(d, decimalSeparator)
                                                          : ScientificText(d, decimalSeparator);
    return SignText(d) + body;
}

QString FormatFloat(QStringView pattern, double value)
{
    return FormatFloat(pattern, value, LocaleDecimalSeparator());
}

QString FormatFloat(QStringView pattern, double value, QChar decimalSeparator)
{
    if (auto text = NonFiniteText(value)) return *text;
    const auto picture = ParsePicture(pattern);
    // A pattern this program does not use still shows the number rather than nothing.
    if (!picture) return FormatGeneral(value, decimalSeparator);
    const TDecimalDigits d = TDecimalDigits::Of(value);
    return picture->Scientific ? ScientificPicture(*picture, d, decimalSeparator)
                               : FixedPicture(*picture, d, decimalSeparator);
}

QString FormatDateTime(QStringView pattern, const QDateTime& localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    QString text;
    bool hoursSeen = false;
    // At each place the tokens are tried in turn, and a character that starts none of them is
    // copied as it stands.
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = pattern.sliced(i);
        if (rest.startsWith(u"yyyy")) {
            // The year is padded to four digits.
            text += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(u"mm")) {
            // After the hours "mm" are minutes, before them the month.
            text += TwoDigits(hoursSeen ? time.minute() : date.month());
            i += 2;
        } else if (rest.startsWith(u"dd")) {
            text += TwoDigits(date.day());
            i += 2;
        } else if (rest.startsWith(u"hh")) {
            text += TwoDigits(time.hour());
            hoursSeen = true;
            i += 2;
        } else if (rest.startsWith(u"ss")) {
            text += TwoDigits(time.second());
            i += 2;
        } else {
            text += pattern[i++];
        }
    }
    return text;
}

QString ScpiGeneral(double value)
{
    return FormatGeneral(value, QLatin1Char('.'));
}

QString ScpiFixed6(double value)
{
    return FormatFloat(u"0.000000", value, QLatin1Char('.'));
}

bool ParseScpiDouble(QStringView text, double& value)
{
    return ScpiConversionErrorPosition(text, value) == 0;
}

int ScpiConversionErrorPosition(QStringView text, double& value)
{
    return ConversionErrorPosition(text, QLatin1Char('.'), value);
}

bool ParseLocaleDouble(QStringView text, double& value)
{
    return ConversionErrorPosition(text, LocaleDecimalSeparator(), value) == 0;
}

bool ParseTypedDouble(const QString& aText, double& aValue)
{
    const QString text = aText.trimmed();
    if (text.isEmpty()) return false;
    double parsed = 0;
    // The locale's reading is tried first and '.' second. Under a ',' locale both "1,5" and "1.5"
    // read as 1.5; under a '.' locale the two tries are the same.
    if (!ParseLocaleDouble(text, parsed) && !ParseScpiDouble(text, parsed)) return false;
    if (!std::isfinite(parsed)) return false;
    // aValue is left untouched unless a whole reading succeeded.
    aValue = parsed;
    return true;
}

} // namespace oxtiva
