/*
 * Checks how command-line options, YAML keys and built-in defaults combine into one Configmodel,
 * and which inputs are refused. Parsed runs the program's option parser over a list of arguments;
 * load hands that parser and some YAML text to fromYaml and returns the filled model. Errors
 * surface at two points: the parser throws CLI errors while Parsed is being built, whereas wrong
 * value kinds and unreadable colours come out of fromYaml as ConfigError.
 */
#include "config/ConfigModel.h"

#include <CLI/CLI.hpp>
#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

namespace {

struct Parsed {
    std::unique_ptr<CLI::App> app = config_parser();
    explicit Parsed(std::vector<std::string> args)
    {
        // The vector overload of CLI11's parse takes arguments from the back, so {"--logo",
        // "cli.png"} has to be passed as {"cli.png", "--logo"}.
        std::reverse(args.begin(), args.end());
        app->parse(args);
    }
};

Configmodel load(const std::string &yaml, std::vector<std::string> args = {})
{
    Parsed p(std::move(args));
    Configmodel c;
    c.fromYaml(YAML::Load(yaml), *p.app);
    return c;
}

} // namespace

TEST(Config, DefaultsWhenNothingGiven)
{
    const Configmodel c = load("{}");
    EXPECT_FALSE(c.fullScreen);
    EXPECT_TRUE(c.windowManagerWait);
    EXPECT_EQ(c.logo, "logo.png");
    EXPECT_EQ(c.autoConnectTo, "orvale.local");
    EXPECT_TRUE(c.versionUrl.endsWith("/orvale-launcher-web/version.json"));
    // rgba() packs alpha, red, green and blue from the top byte down: 0xFF001F63 is opaque, with
    // green 0x1F and blue 0x63.
    EXPECT_EQ(c.primaryBlue.rgba(), 0xFF001F63u);
    EXPECT_EQ(c.tertiaryBlack.rgba(), 0xFF000000u);
}

// Option over file over default, for each kind of setting.
TEST(Config, OptionOverFileOverDefault)
{
    const std::string file = "fullScreen: true\nlogo: \"file-logo.png\"\nprimaryPink: \"0xFF112233\"\n";
    Configmodel fileOnly = load(file);
    EXPECT_TRUE(fileOnly.fullScreen);
    EXPECT_EQ(fileOnly.logo, "file-logo.png");
    EXPECT_EQ(fileOnly.primaryPink.rgba(), 0xFF112233u);
    EXPECT_EQ(fileOnly.card, "card.png"); // keys not in the file keep their defaults

    // The file says true and the option says false, so an option has to win by being given, not by
    // being true.
    Configmodel both = load(file, {"--fullScreen", "false", "--logo", "cli.png", "--primaryPink", "0x80FFFFFF"});
    EXPECT_FALSE(both.fullScreen);
    EXPECT_EQ(both.logo, "cli.png");
    EXPECT_EQ(both.primaryPink.rgba(), 0x80FFFFFFu);
    EXPECT_NEAR(both.primaryPink.alphaF(), 128 / 255.0, 1e-6);
}

TEST(Config, ColourTextForms)
{
    // The second form is the same number in decimal: 4278190080 for the alpha byte plus 8035 for
    // 0x1F63.
    const std::vector<std::string> forms = {"0xFF001F63", "4278198115"};
    for (const std::string &f : forms)
        EXPECT_EQ(load("{}", {"--primaryBlue", f}).primaryBlue.rgba(), 0xFF001F63u) << f;
    EXPECT_EQ(load("primaryBlue: \"0xFF001F63\"").primaryBlue.rgba(), 0xFF001F63u);
    EXPECT_EQ(load("primaryBlue: '4278198115'").primaryBlue.rgba(), 0xFF001F63u);
}

TEST(Config, WrongKindsAreStartupErrorsNamingTheKey)
{
    // Quoting decides the kind: "true" in quotes is text and 1 is a number, so neither passes as a
    // boolean.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"primaryBlue: 0xFF001F63", "primaryBlue"}, // unquoted: a YAML number
        {"primaryBlue: \"blue\"", "primaryBlue"},
        {"fullScreen: \"true\"", "fullScreen"},
        {"isLocal: 1", "isLocal"},
        {"logo: 42", "logo"},
        {"card: [a, b]", "card"},
        {"autoConnectTo: true", "autoConnectTo"},
    };
    for (const auto &[yaml, key] : cases) {
        // The message is examined as well, which EXPECT_THROW cannot do: it must hold the key in
        // single quotes and the file name.
        try {
            load(yaml);
            ADD_FAILURE() << "accepted: " << yaml;
        } catch (const ConfigError &e) {
            EXPECT_NE(std::string(e.what()).find("'" + key + "'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("config.yaml"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(load("{}", {"--tertiaryBlue", "cyan"}), ConfigError);
}

TEST(Config, ParserRejectsWhatItShould)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--fullScreen", "yes"}, {"--isLocal"}, {"--nosuchoption", "1"}, {"-h"}};
    for (const auto &args : bad)
        EXPECT_THROW(Parsed{args}, CLI::ParseError);
    // CallForHelp derives from ParseError, so the loop above could not tell a help request from a
    // mistake.
    EXPECT_THROW(Parsed({"--help"}), CLI::CallForHelp);
}

TEST(Config, DocumentationUrlIsAcceptedButHasNoEffect)
{
    const Configmodel d;
    const Configmodel c =
        load("documentationUrl: \"https://x.example/\"", {"--documentationUrl", "https://y.example/"});
    EXPECT_EQ(c.documentationUrl, d.documentationUrl);
}

TEST(Config, UsageTextListsOptionsInOrderWithAllowedValues)
{
    const std::string help = config_parser()->help();
    // The trailing blank ends a name: "--autoConnect" alone would also match the start of
    // "--autoConnectTo".
    const std::vector<std::string> order = {
        "--autoConnect ",     "--autoReverseTunnel", "--fullScreen", "--isLocal",          "--windowManagerWait",
        "--appimageGuideUrl", "--autoConnectTo",     "--card",       "--documentationUrl", "--primaryBlue ",
        "--tertiaryYellow",   "--versionUrl",        "--help"};
    size_t pos = 0;
    // Each search starts at the previous hit, so an option listed too early is not found.
    for (const std::string &o : order) {
        const size_t at = help.find(o, pos);
        ASSERT_NE(at, std::string::npos) << o;
        pos = at;
    }
    EXPECT_NE(help.find("Is running in localmode"), std::string::npos);
    EXPECT_NE(help.find("{true,false}"), std::string::npos);
}
