// Catalog load, filters, sort, list models and pictures of the application state.
#include "CatalogEntries.h"

#include "app/AssetImageProvider.h"
#include "app/ImageProviders.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"
#include "state/DescriptionTemplate.h"
#include "state/PictureImageProvider.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

using namespace catalog_test;
using namespace Qt::StringLiterals;

namespace {

// Six entries, each standing for a case the filters must tell apart. webcam is private on arm64
// and public on x86_64, camera and Camera differ only in case, nopublic lists arm64 without a
// value, emptyarch lists no architecture, and Zeta has two sections of which only the second has a
// sub-section. The expected lists in the tests below are worked out from this table, so a change
// here moves many of them.
ordered_json catalog()
{
    return {
        {"webcam", entry({{"arm64", false}, {"x86_64", true}},
                         {{"license", "GPL"}, {"section", {section("Vision", "Tracking")}}})},
        {"camera", entry({{"arm64", true}}, {{"license", "MIT"}, {"section", {section("Vision", "Detection")}}})},
        {"Camera", entry({{"x86_64", true}})},
        {"nopublic", entry({{"arm64", std::nullopt}}, {{"license", "MIT"}})},
        {"emptyarch", entry({})},
        {"Zeta",
         entry({{"arm64", true}, {"riscv", true}}, {{"section", {section("Demos"), section("Other", "Tracking")}}})},
    };
}

// The rows whose `role` the spied dataChanged signals named, in the order told.
QList<int> rowsTold(const QSignalSpy &dataChanged, int role)
{
    QList<int> rows;
    for (const QList<QVariant> &args : dataChanged) {
        if (!args.at(2).value<QList<int>>().contains(role))
            continue;
        for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
            rows << r;
    }
    return rows;
}

// Every test starts from a provider that has loaded catalog() once and has had no filter set and
// no device message. Tests that need another starting point build their own provider.
class ProviderCatalog : public ::testing::Test {
protected:
    void SetUp() override { provider.loadCatalog(parse(catalog())); }
    QStringList shown() const { return names(provider.shownContainers()); }

    // Declared before the provider, which is given its address: members are built in this order
    // and destroyed in reverse, so the link outlives the provider.
    ContainerService service;
    ContainerProvider provider{&service};
};

TEST_F(ProviderCatalog, LoadShowsTheWholeCatalogSortedByCodeUnits)
{
    // Code-unit order puts capitals before small letters, so Zeta comes before camera. emptyarch
    // and nopublic are present because a first load shows the catalog unfiltered; they drop out
    // once the filters run.
    EXPECT_EQ(shown(), (QStringList{"Camera", "Zeta", "camera", "emptyarch", "nopublic", "webcam"}));
    EXPECT_EQ(names(provider.containers()).first(), "webcam"); // the catalog keeps document order
    // Architectures come out sorted, while licences keep the order of first appearance: webcam
    // brings GPL, then camera brings MIT. The second-load test shows the difference, where BSD is
    // appended after MIT.
    EXPECT_EQ(provider.allArchitectures(), (QStringList{"arm64", "riscv", "x86_64"}));
    EXPECT_EQ(provider.allLicenses(), (QStringList{"GPL", "MIT"}));

    QStringList top;
    for (const QVariant &node : provider.categoriesVariant())
        top.append(node.toMap().value("name").toString());
    // Misc is listed although catalog() passes no section of that name.
    EXPECT_EQ(top, (QStringList{"Demos", "Misc", "Other", "Vision"}));
    const QVariantMap vision = provider.categoriesVariant().last().toMap();
    QStringList subs;
    for (const QVariant &c : vision.value("children").toList())
        subs.append(c.toMap().value("name").toString());
    // Sub-sections are sorted too: webcam comes first in the document with Tracking, yet Detection
    // leads.
    EXPECT_EQ(subs, (QStringList{"Detection", "Tracking"}));
    EXPECT_FALSE(vision.value("icon").toMap().value("glyph").toString().isEmpty());
    EXPECT_EQ(provider.categoriesVariant().first().toMap().value("priority"), 1);
}

TEST_F(ProviderCatalog, SecondLoadMergesWithoutDuplicates)
{
    // The installed list is set before the reload, so the entries created by the second load can
    // only get their flag from an evaluation made during that load.
    provider.onMessage("/orvale/_installed", R"(["camera"])");
    ordered_json more = catalog();
    more["extra"] = entry({{"mips", true}}, {{"license", "BSD"}, {"section", {section("Vision", "Depth")}}});
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    provider.loadCatalog(parse(more));
    // One load gives one notification, although entries, architectures, licences and categories
    // all change with it.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(provider.allArchitectures(), (QStringList{"arm64", "mips", "riscv", "x86_64"}));
    EXPECT_EQ(provider.allLicenses(), (QStringList{"GPL", "MIT", "BSD"}));
    EXPECT_EQ(provider.categoriesVariant().size(), 4);
    // Depth joins Detection and Tracking under the existing Vision node, which is why the number
    // of top categories stays at 4 while the children grow from 2 to 3.
    EXPECT_EQ(provider.categoriesVariant().last().toMap().value("children").toList().size(), 3);
    // The fresh entries went through the status evaluation.
    for (const auto &e : provider.containers())
        EXPECT_EQ(e->installed, e->nameOrEmpty() == "camera");
}

// One row of the filter table: set is run on a freshly loaded provider, and expected is the
// resulting list in shown order. The label only names the failing row in the test output.
struct FilterCase {
    const char *label;
    std::function<void(ContainerProvider &)> set;
    QStringList expected;
};

TEST_F(ProviderCatalog, EachFilterAndTheirCombination)
{
    const std::vector<FilterCase> cases = {
        {"none: empty arch lists and public-less entries drop out",
         [](ContainerProvider &) {},
         {"Camera", "Zeta", "camera", "webcam"}},
        {"section", [](ContainerProvider &p) { p.setSectionFilter("Vision"); }, {"camera", "webcam"}},
        {"sub-section from any reference",
         [](ContainerProvider &p) { p.set_section_filter("Demos", "Tracking"); },
         {"Zeta"}},
        {"architecture",
         [](ContainerProvider &p) { p.onMessage("/orvale/_arch", "arm64"); },
         {"Zeta", "camera", "webcam"}},
        {"licence hides entries without one", [](ContainerProvider &p) { p.setLicenseFilter({"MIT"}); }, {"camera"}},
        {"public only, architecture unknown",
         [](ContainerProvider &p) { p.setAvailabilityFilter({true}); },
         {"Camera", "Zeta", "camera", "webcam"}},
        {"private only, architecture unknown: public elsewhere and private here",
         [](ContainerProvider &p) { p.setAvailabilityFilter({false}); },
         {"webcam"}},
        {"private only on arm64",
         [](ContainerProvider &p) {
             p.onMessage("/orvale/_arch", "arm64");
             p.setAvailabilityFilter({false});
         },
         {"webcam"}},
        {"public only on arm64",
         [](ContainerProvider &p) {
             p.onMessage("/orvale/_arch", "arm64");
             p.setAvailabilityFilterVariant({true});
         },
         {"Zeta", "camera"}},
        {"name is a case-sensitive substring",
         [](ContainerProvider &p) { p.setNameFilter("cam"); },
         {"camera", "webcam"}},
        {"all together",
         [](ContainerProvider &p) {
             p.setSectionFilter("Vision");
             p.setNameFilter("cam");
             p.onMessage("/orvale/_arch", "x86_64");
         },
         {"webcam"}},
        {"unknown device architecture", [](ContainerProvider &p) { p.onMessage("/orvale/_arch", "ppc"); }, {}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.label);
        ContainerService link;
        ContainerProvider p(&link);
        p.loadCatalog(parse(catalog()));
        p.applyFilters();
        c.set(p);
        EXPECT_EQ(names(p.shownContainers()), c.expected);
        EXPECT_EQ(p.shownContainersModel()->count(), c.expected.size());
        // The six operations one after the other in their fixed order pass the same entries.
        QStringList chained = names(p.filterByName(p.filterByPublic(
            p.filterByLicense(p.filterByArchitecture(p.filterBySubSection(p.filterBySection(p.containers())))))));
        std::sort(chained.begin(), chained.end());
        EXPECT_EQ(chained, c.expected);
    }
}

TEST_F(ProviderCatalog, FilterOperationsKeepInputOrder)
{
    provider.setNameFilter("a");
    // Reversed document order is neither the catalog order nor the sorted one, so a filter that
    // sorted its result or went back to the catalog would be noticed.
    ContainerList reversed(provider.containers().rbegin(), provider.containers().rend());
    // Only nopublic has no "a" in its name. Availability and architecture play no part here, as
    // emptyarch is kept.
    EXPECT_EQ(names(provider.filterByName(reversed)), (QStringList{"Zeta", "emptyarch", "Camera", "camera", "webcam"}));
    // Each operation applies its own rule only: the name filter "a" is still set, yet nopublic
    // passes. With no architecture filter in force, just the entry with an empty list is dropped,
    // so nopublic disappears from the home list through another filter.
    EXPECT_EQ(names(provider.filterByArchitecture(reversed)),
              (QStringList{"Zeta", "nopublic", "Camera", "camera", "webcam"}));
}

TEST_F(ProviderCatalog, ClearAllShowsEverythingAndKeepsTheArchitecture)
{
    provider.onMessage("/orvale/_arch", "arm64");
    provider.setLicenseFilter({"GPL"});
    provider.setNameFilter("web");
    provider.set_section_filter("Vision", "Tracking");
    provider.setAvailabilityFilter({false});
    // Fatal on purpose: if the filters had not narrowed the list to one entry, seeing all six
    // after the clearing would prove nothing.
    ASSERT_EQ(shown(), QStringList{"webcam"});

    QSignalSpy changed(&provider, &ContainerProvider::changed);
    provider.clearAllFilters();
    EXPECT_EQ(changed.count(), 1);
    // The full catalog is shown even though arm64 remains as the architecture filter: Camera has
    // x86_64 only and is listed all the same. Clearing shows everything directly instead of
    // filtering with the remaining values.
    EXPECT_EQ(shown(), (QStringList{"Camera", "Zeta", "camera", "emptyarch", "nopublic", "webcam"}));
    EXPECT_EQ(provider.nameFilter(), "");
    EXPECT_EQ(provider.sectionFilter(), "");
    EXPECT_EQ(provider.subSectionFilter(), "");
    EXPECT_TRUE(provider.licenseFilter().isEmpty());
    // Cleared availability means both values are accepted, not an empty list.
    EXPECT_EQ(provider.availabilityFilterVariant(), (QVariantList{true, false}));
    EXPECT_EQ(provider.architectureFilter(), QStringList{"arm64"});

    // Setting the same empty name still runs the filters, and now the kept arm64 takes effect:
    // Camera, emptyarch and nopublic go.
    provider.setNameFilter("");
    EXPECT_EQ(shown(), (QStringList{"Zeta", "camera", "webcam"}));
}

TEST_F(ProviderCatalog, EverySetterNotifiesOnce)
{
    // The setters run one after another on the same provider, so their filters add up. The third
    // one empties the sub-section again, and the last one replaces the name "w" with "we" by way
    // of the property object that QML writes to.
    const std::vector<std::pair<const char *, std::function<void()>>> setters = {
        {"section", [&] { provider.setSectionFilter("Vision"); }},
        {"sub-section", [&] { provider.setSubSectionFilter("Tracking"); }},
        {"both", [&] { provider.set_section_filter("Vision", ""); }},
        {"licence", [&] { provider.setLicenseFilter({"GPL"}); }},
        {"name", [&] { provider.setNameFilter("w"); }},
        {"availability", [&] { provider.setAvailabilityFilterVariant({false}); }},
        {"apply", [&] { provider.applyFilters(); }},
        {"selected", [&] { provider.setSelectedContainer("webcam"); }},
        {"QML write", [&] { provider.filters()->setProperty("nameFilter", QStringLiteral("we")); }},
    };
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    for (const auto &[label, set] : setters) {
        SCOPED_TRACE(label);
        // Cleared before each setter, so the count of 1 belongs to that setter and not to the ones
        // before it.
        changed.clear();
        set();
        EXPECT_EQ(changed.count(), 1);
    }
    // Vision, GPL, private and "we" together leave webcam, which shows that the setters stored
    // their values besides notifying.
    EXPECT_EQ(shown(), QStringList{"webcam"});
    EXPECT_EQ(provider.selectedContainer(), "webcam");
}

TEST_F(ProviderCatalog, ListModelsFollowTheSameEntries)
{
    // The testers listen to the models for the whole test and abort it when a model breaks the
    // rules of QAbstractItemModel, for example with a wrong row count or a missing begin or end
    // signal.
    QAbstractItemModelTester t1(provider.containersModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(provider.shownContainersModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t3(provider.cartModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    ContainerProxyModel *shownModel = provider.shownContainersModel();
    const int camera = shownModel->indexOfName("camera");
    ASSERT_GE(camera, 0);
    // A persistent index follows its row through inserts and moves but becomes invalid on a model
    // reset. Reading InstalledRole through it after the message therefore also shows that the row
    // was updated in place.
    const QPersistentModelIndex idx = shownModel->index(camera, 0);
    EXPECT_EQ(idx.data(ContainerListModel::PictureRole).toString(), "image://picture/camera");
    EXPECT_EQ(idx.data(ContainerListModel::LicenseRole).toString(), "MIT");
    EXPECT_EQ(idx.data(ContainerListModel::VersionsRole).toStringList(), QStringList{"1.0"});
    EXPECT_EQ(idx.data(ContainerListModel::SizeRole).toString(), "1 MB");
    EXPECT_FALSE(idx.data(ContainerListModel::InstalledRole).toBool());
    EXPECT_EQ(shownModel->get(camera).value("name"), "camera");

    QSignalSpy dataChanged(shownModel, &QAbstractItemModel::dataChanged);
    provider.onMessage("/orvale/_installed", R"(["camera"])");
    EXPECT_GE(dataChanged.count(), 1);
    EXPECT_TRUE(idx.data(ContainerListModel::InstalledRole).toBool());
    // The catalog model shows the very same entry.
    const int inCatalog = provider.containersModel()->indexOfName("camera");
    EXPECT_TRUE(provider.containersModel()->index(inCatalog).data(ContainerListModel::InstalledRole).toBool());

    // Per-architecture roles follow the device architecture.
    const int webcam = shownModel->indexOfName("webcam");
    // No device architecture has been reported yet, so the role falls back to one that the entry
    // lists. For webcam that is arm64, where it is not public.
    EXPECT_EQ(shownModel->index(webcam, 0).data(ContainerListModel::SafeArchitectureRole).toString(), "arm64");
    EXPECT_FALSE(shownModel->index(webcam, 0).data(ContainerListModel::IsPublicRole).toBool());
    provider.onMessage("/orvale/_arch", "x86_64");
    // Looked up again because the report also filters the list: only Camera and webcam list
    // x86_64, so webcam is now at row 1.
    const int webcamNow = shownModel->indexOfName("webcam");
    EXPECT_TRUE(shownModel->index(webcamNow, 0).data(ContainerListModel::IsPublicRole).toBool());

    // The cart shows problems that the status evaluation wrote into the shared entries.
    provider.setCart({provider.containers()[1]});
    // containers()[1] is camera in document order. It lists arm64 only while the device now
    // reports x86_64, so this evaluation writes the problem into the entry that the cart shares
    // with the catalog.
    provider.updateContainerStatus();
    EXPECT_EQ(provider.cartModel()->index(0, 0).data(ContainerListModel::ProblemsRole).toStringList(),
              QStringList{"camera is not compatible with your device."});
    // Takes the shown model from a full list to an empty one while its tester is still attached.
    provider.clearAllFilters();
    provider.setNameFilter("zzz");
    EXPECT_EQ(shownModel->count(), 0);
}

// A new catalog changes the rows both lists have in place and adds or drops only the rest, so that a
// view keeps its cards; only a list that was or becomes empty resets.
TEST_F(ProviderCatalog, ANewCatalogChangesTheRowsInPlace)
{
    ContainerListModel *model = provider.containersModel();
    ContainerProxyModel *shownModel = provider.shownContainersModel();
    QAbstractItemModelTester t1(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(shownModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t3(provider.cartModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy shownCount(shownModel, &ContainerProxyModel::countChanged);
    int reacted = 0;
    provider.onEntryStateChanged(&provider, [&] { ++reacted; });
    provider.onMessage("/orvale/_arch", "arm64");
    provider.addToCart("camera");
    reacted = 0;
    auto descriptions = [&] {
        QStringList out;
        for (int row = 0; row < shownModel->rowCount(); ++row)
            out << shownModel->index(row, 0).data(ContainerListModel::RenderedDescriptionRole).toString();
        return out;
    };
    descriptions();

    struct Case {
        const char *label;
        ordered_json document;
        QStringList shown;
        QStringList cart;
        int resets;
    };
    ordered_json more = catalog();
    more["alpha"] = entry({{"arm64", true}}, {{"description", "first of all"}});
    ordered_json fewer = {{"camera", entry({{"arm64", true}}, {{"description", "a new text"}})}};
    const Case cases[] = {
        {"more entries", more, {"Zeta", "alpha", "camera", "webcam"}, {"camera", "Camera"}, 0},
        {"fewer entries", fewer, {"camera"}, {"camera"}, 0},
        {"none", ordered_json::object(), {}, {}, 1},
        {"some again", more, {"Zeta", "alpha", "camera", "webcam"}, {}, 1},
    };
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        resets.clear();
        shownCount.clear();
        changed.clear();
        reacted = 0;
        const int before = model->rowCount();
        provider.loadCatalog(parse(c.document));
        EXPECT_EQ(resets.count(), c.resets);
        // The views hear of every row kept.
        QSet<int> told;
        for (const QList<QVariant> &args : changed)
            for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                told << r;
        for (int row = 0; c.resets == 0 && row < std::min(before, model->rowCount()); ++row)
            EXPECT_TRUE(told.contains(row)) << row;
        EXPECT_GE(reacted, 1);
        EXPECT_EQ(names(provider.shownContainers()), c.shown);
        EXPECT_EQ(shownModel->count(), c.shown.size());
        EXPECT_GE(shownCount.count(), 1);
        EXPECT_EQ(names(provider.cart()), c.cart);
        // Each row shows its new entry, its description rendered anew.
        QStringList expected;
        for (const ContainerPtr &e : provider.shownContainers())
            expected << e->description;
        EXPECT_EQ(descriptions(), expected);
    }
    EXPECT_EQ(descriptions()[1], "first of all");
}

// Descriptions are rendered once per entry and again only when a template variable changes.
TEST_F(ProviderCatalog, DescriptionsRenderOnlyWhenTheirVariablesChange)
{
    ContainerListModel *model = provider.containersModel();
    provider.containers()[1]->description = QStringLiteral("{{ installed | length }} installed");
    auto readAll = [&] {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row).data(ContainerListModel::RenderedDescriptionRole).toString();
        return out;
    };
    readAll();
    const quint64 first = model->renderCount();
    EXPECT_EQ(first, quint64(model->rowCount()));
    const int camera = model->indexOfName("camera");
    EXPECT_EQ(readAll()[camera], "0 installed");

    QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);
    provider.setNameFilter("cam");
    provider.setNameFilter("");
    provider.onMessage("/orvale/_running", R"(["camera"])");
    provider.onMessage("/orvale/_installed", R"([])"); // the same list as before
    readAll();
    EXPECT_EQ(model->renderCount(), first);
    for (const QList<QVariant> &args : dataChanged)
        EXPECT_FALSE(args.at(2).value<QList<int>>().contains(ContainerListModel::RenderedDescriptionRole));

    // Only the description that reads the list renders again, and only its row is told.
    dataChanged.clear();
    provider.onMessage("/orvale/_installed", R"(["camera","webcam"])");
    EXPECT_EQ(rowsTold(dataChanged, ContainerListModel::RenderedDescriptionRole), QList<int>{camera});
    EXPECT_EQ(readAll()[camera], "2 installed");
    EXPECT_EQ(model->renderCount(), first + 1);

    // A variable no template reads renders nothing again; one that reads it follows it.
    const int zeta = model->indexOfName("Zeta");
    provider.containers()[5]->description = QStringLiteral("Open http://{{ ip }}:8080");
    provider.session()->setIp(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(model->renderCount(), first + 1);
    model->invalidateDescriptions(); // the description itself was replaced above
    EXPECT_EQ(readAll()[zeta], "Open http://10.0.0.5:8080");
    const quint64 rendered = model->renderCount();
    provider.session()->setIp(QStringLiteral("10.0.0.6"));
    provider.onMessage("/orvale/_capabilities", R"(["gpu"])");
    EXPECT_EQ(readAll()[zeta], "Open http://10.0.0.6:8080");
    EXPECT_EQ(readAll()[camera], "2 installed");
    EXPECT_EQ(model->renderCount(), rendered + 1);
    EXPECT_EQ(provider.formattedDescription("Zeta"), "Open http://10.0.0.6:8080");
    EXPECT_EQ(model->renderCount(), rendered + 1);
}

// What a description reads is the template variables it names, however it uses them.
TEST(DescriptionTemplate, ReadsTheVariablesItNames)
{
    using DescriptionTemplate::readBy;
    const DescriptionTemplate::Inputs ip = readBy("{{ ip }}");
    const DescriptionTemplate::Inputs installed = readBy("{{ installed }}");
    const DescriptionTemplate::Inputs capabilities = readBy("{{ capabilities }}");
    EXPECT_NE(ip, 0);
    EXPECT_NE(installed, 0);
    EXPECT_EQ(ip & installed, 0);
    const struct {
        const char *text;
        DescriptionTemplate::Inputs reads;
    } cases[] = {
        {"Open http://<ip>:8080, no template", 0},
        {"{ braces } but no template", 0},
        {"{% for c in capabilities %}{{ c }}{% endfor %}", capabilities},
        {"{{ installed | length }} installed at {{ ip }}", DescriptionTemplate::Inputs(installed | ip)},
        {"{% if 'db' in installed %}ready{% endif %}", installed},
        {"{{ 'ip' }} is a text, {{ other }} no variable of the device", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readBy(QString::fromUtf8(c.text)), c.reads);
    }
}

// A device report redraws only the rows whose status changed.
TEST_F(ProviderCatalog, StatusChangesReachOnlyTheirRows)
{
    ContainerListModel *model = provider.containersModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);
    provider.onMessage("/orvale/_installed", R"(["camera"])");
    EXPECT_EQ(rowsTold(dataChanged, ContainerListModel::InstalledRole), QList<int>{model->indexOfName("camera")});
    dataChanged.clear();
    provider.onMessage("/orvale/_installed", R"(["camera"])");
    EXPECT_EQ(dataChanged.count(), 0);
}

// Packs data in one go, in the form the catalog's picture field holds once it is base64 encoded.
QByteArray gzip(const QByteArray &data)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own;
    // 15 is the largest window.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflate() is called just once with Z_FINISH, so the buffer must take the whole result from
    // the start. The bound is asked for after the initialisation because it depends on the chosen
    // settings.
    QByteArray out(int(deflateBound(&zs, uLong(data.size())) + 32), '\0');
    // The cast is needed for the type of next_in only: deflate() reads the input and does not
    // write to it.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer from its upper bound down to the bytes really written; otherwise zeros would
    // follow the gzip data.
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A one-colour picture as PNG bytes.
QByteArray pngBytes(QSize size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Goes the whole way a card takes: a QML Image resolves the URL, the engine picks the provider,
// and the provider receives the decoded name. An Image loads synchronously by default, so the size
// can be read as soon as create() returns.
QSize loadThroughQml(QQmlEngine &engine, const QString &url)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(url).toUtf8(), QUrl());
    std::unique_ptr<QObject> image(component.create());
    if (!image)
        return {};
    return image->property("sourceSize").toSize();
}

TEST(ProviderPictures, ImageProviderServesPicturesByNameAndTheCardOtherwise)
{
    qputenv("HOME", QByteArray(ORVALE_SOURCE_DIR) + "/assets");
    const QImage card = PictureImageProvider::fallbackImage();
    ASSERT_FALSE(card.isNull());

    const QByteArray png = pngBytes(QSize(7, 5), Qt::red);

    const QString odd = QStringLiteral("odd name/%41#?");
    ordered_json doc = {
        {"pic", entry({{"arm64", true}}, {{"picture", gzip(png).toBase64().toStdString()}})},
        {odd.toStdString(), entry({{"arm64", true}}, {{"picture", gzip(png).toBase64().toStdString()}})},
        {"plain", entry({{"arm64", true}}, {{"picture", png.toBase64().toStdString()}})},
    };
    ContainerService link;
    ContainerProvider provider(&link);
    provider.loadCatalog(parse(doc));

    // The engine set up as the launcher sets up its own.
    QQmlEngine engine;
    installImageProviders(engine, provider);
    EXPECT_EQ(loadThroughQml(engine, ContainerListModel::pictureUrl("pic")), QSize(7, 5));
    EXPECT_EQ(loadThroughQml(engine, ContainerListModel::pictureUrl(odd)), QSize(7, 5));
    // Not gzip: no picture bytes, so the card image.
    EXPECT_EQ(loadThroughQml(engine, ContainerListModel::pictureUrl("plain")), card.size());
    EXPECT_EQ(loadThroughQml(engine, ContainerListModel::pictureUrl("unknown")), card.size());
    EXPECT_EQ(loadThroughQml(engine, AssetImageProvider::url(QStringLiteral("logo.png")).toString()), QSize(480, 120));

    PictureImageProvider direct(provider.pictureStore());
    QSize size;
    EXPECT_EQ(direct.requestImage("pic", &size, QSize(14, 0)).size(), QSize(14, 10));
    EXPECT_EQ(size, QSize(14, 10));
}

// A small gzip that inflates to more than any picture needs is dropped: the card shows instead.
TEST(ProviderPictures, APictureInflatingPastTheCapShowsTheCard)
{
    qputenv("HOME", QByteArray(ORVALE_SOURCE_DIR) + "/assets");
    const QImage card = PictureImageProvider::fallbackImage();
    ASSERT_FALSE(card.isNull());
    const QByteArray png = pngBytes(QSize(7, 5), Qt::blue);
    // Readers stop at the PNG's end; the zeros after it only make the inflated size.
    const QByteArray under = png + QByteArray(15 * 1024 * 1024, '\0');
    const QByteArray over = png + QByteArray(17 * 1024 * 1024, '\0');
    ordered_json doc = {
        {"under", entry({{"arm64", true}}, {{"picture", gzip(under).toBase64().toStdString()}})},
        {"over", entry({{"arm64", true}}, {{"picture", gzip(over).toBase64().toStdString()}})},
    };
    ContainerService link;
    ContainerProvider provider(&link);
    provider.loadCatalog(parse(doc));
    ASSERT_EQ(provider.containers().size(), 2u);
    for (const auto &e : provider.containers()) {
        ASSERT_TRUE(e->hasPicture());
        EXPECT_EQ(ContainerModel::decodePicture(e->picture->view(), e->nameOrEmpty()).has_value(),
                  e->nameOrEmpty() == "under")
            << e->nameOrEmpty().toStdString();
    }

    PictureImageProvider direct(provider.pictureStore());
    EXPECT_EQ(direct.requestImage("under", nullptr, QSize()).size(), QSize(7, 5));
    EXPECT_EQ(direct.requestImage("over", nullptr, QSize()).size(), card.size());
}

// Pictures stay text until shown; what is decoded is kept within a bound, and a reload that changes
// an entry's picture serves the new one.
TEST(ProviderPictures, DecodedOnRequestCachedWithinABoundAndReplacedOnReload)
{
    const auto pngOf = [](QSize size, Qt::GlobalColor color) {
        return gzip(pngBytes(size, color)).toBase64().toStdString();
    };
    // Six pictures of 16 MB of pixels each: more than the cache holds.
    const QSize big(2048, 2048);
    ordered_json doc = ordered_json::object();
    for (int i = 0; i < 6; ++i)
        doc["p" + std::to_string(i)] = entry({{"arm64", true}}, {{"picture", pngOf(big, Qt::green)}});
    ContainerService link;
    ContainerProvider provider(&link);
    provider.loadCatalog(parse(doc));
    const auto store = provider.pictureStore();
    EXPECT_EQ(store->cachedBytes(), 0);

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i) {
            const QImage image = store->image(QStringLiteral("p%1").arg(i));
            EXPECT_EQ(image.size(), big);
            EXPECT_EQ(image.pixel(0, 0), QColor(Qt::green).rgb());
            EXPECT_GT(store->cachedBytes(), 0);
            EXPECT_LE(store->cachedBytes(), PictureStore::kCacheBytes);
        }

    doc["p5"] = entry({{"arm64", true}}, {{"picture", pngOf(QSize(7, 5), Qt::red)}});
    provider.loadCatalog(parse(doc));
    const QImage replaced = store->image(QStringLiteral("p5"));
    EXPECT_EQ(replaced.size(), QSize(7, 5));
    EXPECT_EQ(replaced.pixel(0, 0), QColor(Qt::red).rgb());
}

// The name order is by UTF-16 code units with equal names in catalog order, and the first entry of a
// name decides its picture, also when it has none; on a small catalog and on one large enough to be
// sorted beside the rest.
TEST(ProviderPictures, NameOrderAndTheFirstEntryOfANameDecides)
{
    const QList<QString> names = {
        u"orvale-item-0002"_s,
        u"orvale-item-0001"_s,
        u"orvale-item"_s,
        u"orvale-item-00010"_s,
        u"orvale-item-0001"_s,
        QString(),
        u""_s,
        u"orvale-item-000"_s + QChar(0),
        u"orvale-item-000"_s,
        u"orvale-\U0001F600"_s,
        u"orvale-\uFFFD"_s,
        u"orvale-\uE000x"_s,
        u"Orvale"_s,
        u"orvale-item-0001\u00e9"_s,
        // A prefix far longer than any step of the sort.
        u"x"_s.repeated(5000) + u"b"_s,
        u"x"_s.repeated(5000) + u"a"_s,
        u"x"_s.repeated(4999),
    };
    // The same names but those that do not share the longest prefix.
    QList<QString> sharingAPrefix = names;
    sharingAPrefix.removeIf([](const QString &n) { return !n.startsWith(u"orvale-item"_s); });
    const auto evaluate = [](const ContainerList &entries) { return ContainerStatusIndex(entries); };
    for (const auto &[copies, table] : {std::pair(1, names), std::pair(150, names), std::pair(150, sharingAPrefix)}) {
        SCOPED_TRACE(copies);
        SCOPED_TRACE(table.size());
        ContainerList list;
        for (int c = 0; c < copies; ++c) {
            for (qsizetype i = 0; i < table.size(); ++i) {
                auto e = std::make_shared<ContainerModel>();
                if (!table[i].isNull())
                    e->name = table[i];
                if ((c + i) % 3 == 0)
                    e->picture = PictureText(QByteArray::number(c * 100 + i));
                list.push_back(e);
            }
        }
        ContainerList expected = list;
        std::stable_sort(expected.begin(), expected.end(), [](const ContainerPtr &a, const ContainerPtr &b) {
            return a->nameOrEmpty() < b->nameOrEmpty();
        });
        QHash<QString, QByteArray> firstPictures;
        QSet<QString> seen;
        for (const ContainerPtr &e : list) {
            if (!seen.contains(e->nameOrEmpty()) && e->picture)
                firstPictures.insert(e->nameOrEmpty(), e->picture->view().toByteArray());
            seen.insert(e->nameOrEmpty());
        }

        const PreparedCatalog ready = CatalogState::prepare(list, evaluate, Categories());
        EXPECT_TRUE(ready.byName == expected);
        QHash<QString, QByteArray> pictures;
        for (auto it = ready.pictures.cbegin(); it != ready.pictures.cend(); ++it)
            pictures.insert(it.key(), it.value().view().toByteArray());
        EXPECT_EQ(pictures, firstPictures);
    }
}

} // namespace
