/*
 * Merges command line, YAML mapping and built-in defaults into one Configmodel. config_parser()
 * declares an option for each row of kOptions; once the caller has parsed the arguments,
 * fromYaml() asks asString(), asBool() or asColor() for each key. All three take the option if it
 * was given, else the YAML value after checking its kind, else the default. A wrong kind or an
 * unreadable colour ends the merge with ConfigError.
 */
#include "config/ConfigModel.h"

#include <CLI/CLI.hpp>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <regex>

// The shared instance, holding plain defaults until fromYaml() is called on it. Global
// constructors in other source files must not read it, as the order of initialisation between
// files is not fixed.
Configmodel appConfig;

namespace {

// `name` serves as the option name without its dashes and has to match the key that fromYaml()
// uses.
struct OptionSpec {
    const char *name;
    const char *help;
    // Limits the value to true or false. The option still takes a value, as in "--fullScreen
    // true"; it is not a bare flag.
    bool boolean;
};

// The order of the usage text.
const OptionSpec kOptions[] = {
    {"autoConnect", "Automatically connect to <autoConnectTo> on launch", true},
    {"autoReverseTunnel", "Automatically setup reverse tunnel", true},
    {"fullScreen", "Start in fullscreen", true},
    {"isLocal", "Is running in localmode", true},
    {"windowManagerWait", "", true},
    {"appimageGuideUrl", "Override URL to AppImage guide", false},
    {"autoConnectTo", "Target to automatically connect to", false},
    {"card", "Card asset", false},
    {"documentationUrl", "Override URL to documentation", false},
    {"downloadLinuxUrl", "Override URL to linux download of launcher", false},
    {"downloadWindowsUrl", "Override URL to windows download of launcher", false},
    {"launcherWebBaseUrl", "Override URL web version of launcher", false},
    {"logo", "Logo asset", false},
    {"primaryBlue", "Override primary color blue", false},
    {"primaryBlueShade", "Override primary color blue shade", false},
    {"primaryPink", "Override primary color pink", false},
    {"primaryPinkShade", "Override primary color pink shade", false},
    {"primaryWhite", "Override primary color white", false},
    {"primaryWhiteShade", "Override primary color white shade", false},
    {"secondaryDark", "Override secondary color dark", false},
    {"secondaryLight", "Override secondary color light", false},
    {"secondaryMedium", "Override secondary color medium", false},
    {"tertiaryBlack", "Override tertiary color black", false},
    {"tertiaryBlue", "Override tertiary color blue", false},
    {"tertiaryPurple", "Override tertiary color purple", false},
    {"tertiaryYellow", "Override tertiary color yellow", false},
    {"versionUrl", "Override URL of version check", false},
};

// Gives null both for an option that was not used and for a key that was never declared, so such a
// key can still come from YAML. The pointer belongs to `results`.
const CLI::Option *given(const CLI::App &results, const std::string &key)
{
    const CLI::Option *opt = nullptr;
    try {
        opt = results.get_option("--" + key);
    } catch (const CLI::OptionNotFound &) {
        return nullptr;
    }
    return (opt && opt->count() > 0) ? opt : nullptr;
}

// Plain scalars are typed by the YAML core schema; quoted ones are always strings.
enum class ScalarKind { Null, Bool, Int, Float, String };

// Kind is judged from the text, and regex_match has to cover all of it: 12 is Int, 1.5 is Float,
// while 1.2.3 and yes are String.
ScalarKind scalarKind(const YAML::Node &node)
{
    if (node.IsNull())
        return ScalarKind::Null;
    // yaml-cpp tags quoted scalars with "!", so "true" in quotes stops here as a text and never
    // reaches the patterns.
    if (node.Tag() == "!")
        return ScalarKind::String;
    const std::string &s = node.Scalar();
    static const std::regex boolRe("true|True|TRUE|false|False|FALSE");
    // The empty last alternative makes an empty plain scalar count as null.
    static const std::regex nullRe("~|null|Null|NULL|");
    static const std::regex intRe("[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+");
    static const std::regex floatRe(
        "[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
    if (std::regex_match(s, nullRe))
        return ScalarKind::Null;
    if (std::regex_match(s, boolRe))
        return ScalarKind::Bool;
    // Tested before the float pattern, which also matches whole numbers such as 12.
    if (std::regex_match(s, intRe))
        return ScalarKind::Int;
    if (std::regex_match(s, floatRe))
        return ScalarKind::Float;
    return ScalarKind::String;
}

const char *kindName(const YAML::Node &node)
{
    // Mappings and lists are sorted out first, since scalarKind() judges scalar text, which they
    // do not have.
    if (node.IsMap())
        return "a mapping";
    if (node.IsSequence())
        return "a list";
    switch (scalarKind(node)) {
    case ScalarKind::Null:
        return "nothing";
    case ScalarKind::Bool:
        return "a boolean";
    case ScalarKind::Int:
        return "a number";
    case ScalarKind::Float:
        return "a number";
    case ScalarKind::String:
        return "a text";
    }
    return "a value";
}

[[noreturn]] void wrongKind(const QString &source, const std::string &key, const char *expected, const std::string &got)
{
    // One arg() call fills all four places together, so a "%1" inside a value is not replaced in
    // turn. `fullScreen: yes` gives "config.yaml: key 'fullScreen': expected a boolean (true or
    // false), got a text".
    throw ConfigError(
        QStringLiteral("%1: key '%2': expected %3, got %4")
            .arg(source, QString::fromStdString(key), QString::fromLatin1(expected), QString::fromStdString(got))
            .toStdString());
}

} // namespace

// On false `out` is left untouched. A value without an alpha byte is accepted but transparent:
// 0x001F63 has alpha 0.
bool parseColorInteger(const std::string &text, QRgb &out)
{
    std::string_view s(text);
    bool negative = false;
    // The sign is taken off before the prefix is looked for, so "-0x10" is read as hexadecimal.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // A lone "0x" is too short for this branch; it is read as decimal, stops at the x and is
    // refused below.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // Refuses numbers beyond 64 bits as well as leftovers: "12ab" stops after 12, before the end
    // of the text.
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    // Unsigned negation wraps, giving the two's complement: -1 becomes 0xFFFFFFFF, opaque white,
    // and -16777216 becomes 0xFF000000, opaque black.
    if (negative)
        value = 0ULL - value;
    // Like a colour built from an integer: only the low 32 bits are kept.
    out = static_cast<QRgb>(value & 0xFFFFFFFFULL);
    return true;
}

// The parser is returned before any arguments are parsed. Callers need the full CLI::App type to
// destroy it, as the header only forward-declares the class.
std::unique_ptr<CLI::App> config_parser()
{
    auto app = std::make_unique<CLI::App>("Orvale Launcher", "orvale-launcher");
    for (const OptionSpec &o : kOptions) {
        CLI::Option *opt = app->add_option(std::string("--") + o.name, o.help);
        opt->type_name("TEXT");
        // Other spellings are refused during parsing, so asBool() can simply compare with "true".
        // The check is case-sensitive: True works in YAML but not here.
        if (o.boolean)
            opt->check(CLI::IsMember({"true", "false"}));
    }
    // Replaces the library's default help flag, so the short -h is not offered.
    app->set_help_flag("--help", "Display help");
    return app;
}

QString asString(const std::string &key, const YAML::Node &yaml, const CLI::App &results, const QString &def,
                 const QString &source)
{
    // An option that was given wins before the YAML is looked at, so a wrong kind under the same
    // key goes unreported.
    if (const CLI::Option *opt = given(results, key))
        return QString::fromStdString(opt->as<std::string>());
    // An empty document is no mapping and falls through to the default. The node is const, so the
    // lookup does not insert the key.
    if (yaml.IsMap() && yaml[key]) {
        const YAML::Node v = yaml[key];
        // `autoConnectTo: 42` fails here unless the number is quoted. A key with nothing after it
        // is an error too, not a request for the default.
        if (!v.IsScalar() || scalarKind(v) != ScalarKind::String)
            wrongKind(source, key, "a text", kindName(v));
        return QString::fromStdString(v.Scalar());
    }
    return def;
}

bool asBool(const std::string &key, const YAML::Node &yaml, const CLI::App &results, bool def, const QString &source)
{
    if (const CLI::Option *opt = given(results, key))
        return opt->as<std::string>() == "true";
    if (yaml.IsMap() && yaml[key]) {
        const YAML::Node v = yaml[key];
        if (!v.IsScalar() || scalarKind(v) != ScalarKind::Bool)
            wrongKind(source, key, "a boolean (true or false)", kindName(v));
        const std::string &s = v.Scalar();
        // These are the true spellings that scalarKind() accepts; after the check above, what
        // remains is a spelling of false.
        return s == "true" || s == "True" || s == "TRUE";
    }
    return def;
}

QColor asColor(const std::string &key, const YAML::Node &yaml, const CLI::App &results, const QColor &def,
               const QString &source)
{
    QRgb rgba = 0;
    if (const CLI::Option *opt = given(results, key)) {
        const std::string text = opt->as<std::string>();
        if (!parseColorInteger(text, rgba))
            throw ConfigError(
                QStringLiteral("option --%1: expected a colour as a decimal or 0x hexadecimal ARGB integer, got \"%2\"")
                    .arg(QString::fromStdString(key), QString::fromStdString(text))
                    .toStdString());
        // fromRgba keeps the alpha byte, which fromRgb would ignore.
        return QColor::fromRgba(rgba);
    }
    if (yaml.IsMap() && yaml[key]) {
        const YAML::Node v = yaml[key];
        const char *expected = "a quoted text holding a decimal or 0x hexadecimal ARGB integer";
        // A plain 0xFF001F63 is an Int to scalarKind() and is refused; the same digits in quotes
        // pass.
        if (!v.IsScalar() || scalarKind(v) != ScalarKind::String)
            wrongKind(source, key, expected, kindName(v));
        // The kind is right at this point, so the message quotes the value itself.
        if (!parseColorInteger(v.Scalar(), rgba))
            wrongKind(source, key, expected, "\"" + v.Scalar() + "\"");
        return QColor::fromRgba(rgba);
    }
    return def;
}

void Configmodel::fromYaml(const YAML::Node &yaml, const CLI::App &results, const QString &source)
{
    *this = Configmodel();
    // Supplies the fallback for each key below. If one of the calls throws, the fields before it
    // are already merged and the later ones hold defaults; keys not named here are ignored.
    const Configmodel d;
    logo = asString("logo", yaml, results, d.logo, source);
    card = asString("card", yaml, results, d.card, source);
    launcherWebBaseUrl = asString("launcherWebBaseUrl", yaml, results, d.launcherWebBaseUrl, source);
    versionUrl = asString("versionUrl", yaml, results, d.versionUrl, source);
    autoConnectTo = asString("autoConnectTo", yaml, results, d.autoConnectTo, source);
    fullScreen = asBool("fullScreen", yaml, results, d.fullScreen, source);
    isLocal = asBool("isLocal", yaml, results, d.isLocal, source);
    // On by default, unlike the other switches, so it takes an explicit false to turn it off.
    windowManagerWait = asBool("windowManagerWait", yaml, results, d.windowManagerWait, source);
    autoConnect = asBool("autoConnect", yaml, results, d.autoConnect, source);
    autoReverseTunnel = asBool("autoReverseTunnel", yaml, results, d.autoReverseTunnel, source);
    // Each line repeats its name as key, field and default; the compiler does not notice a key
    // that differs from the field.
    primaryBlue = asColor("primaryBlue", yaml, results, d.primaryBlue, source);
    primaryBlueShade = asColor("primaryBlueShade", yaml, results, d.primaryBlueShade, source);
    primaryPink = asColor("primaryPink", yaml, results, d.primaryPink, source);
    primaryPinkShade = asColor("primaryPinkShade", yaml, results, d.primaryPinkShade, source);
    primaryWhite = asColor("primaryWhite", yaml, results, d.primaryWhite, source);
    primaryWhiteShade = asColor("primaryWhiteShade", yaml, results, d.primaryWhiteShade, source);
    secondaryDark = asColor("secondaryDark", yaml, results, d.secondaryDark, source);
    secondaryMedium = asColor("secondaryMedium", yaml, results, d.secondaryMedium, source);
    secondaryLight = asColor("secondaryLight", yaml, results, d.secondaryLight, source);
    tertiaryPurple = asColor("tertiaryPurple", yaml, results, d.tertiaryPurple, source);
    tertiaryBlue = asColor("tertiaryBlue", yaml, results, d.tertiaryBlue, source);
    tertiaryYellow = asColor("tertiaryYellow", yaml, results, d.tertiaryYellow, source);
    tertiaryBlack = asColor("tertiaryBlack", yaml, results, d.tertiaryBlack, source);
}
