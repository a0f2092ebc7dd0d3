#include "catalog/ContainerStatus.h"

#include <gtest/gtest.h>

namespace {

ContainerPtr entry(const QString &name, QStringList conflicts = {}, QStringList caps = {}, QStringList arch = {"arm64"})
{
    auto m = std::make_shared<ContainerModel>();
    m->name = name;
    m->conflicts = std::move(conflicts);
    m->capabilities = std::move(caps);
    m->arch = std::move(arch);
    return m;
}

} // namespace

TEST(ContainerStatus, CapabilitiesIgnoreCaseAndBlanksAndNeverComeBack)
{
    const auto fine = entry("fine", {}, {"gpu", "", "Camera"});
    const auto needsNpu = entry("npu", {}, {"gpu", "npu"});
    const auto none = entry("none");
    ContainerStatusIndex status({fine, needsNpu, none});

    EXPECT_TRUE(status.update({}).empty()); // capabilities not reported yet
    EXPECT_TRUE(fine->installable && needsNpu->installable && none->installable);

    EXPECT_EQ(status.update({{}, {}, {"GPU ", " camera"}, {}}), (std::vector<const ContainerModel *>{needsNpu.get()}));
    EXPECT_TRUE(fine->installable);
    EXPECT_FALSE(needsNpu->installable);
    EXPECT_TRUE(none->installable);

    EXPECT_EQ(status.update({{}, {}, {"gpu", "npu"}, {}}), (std::vector<const ContainerModel *>{fine.get()}));
    EXPECT_FALSE(needsNpu->installable);

    // A catalog not shown yet is evaluated as if just read: the capabilities now reported count.
    status.updateFresh({{}, {}, {"gpu", "npu"}, {}});
    EXPECT_TRUE(needsNpu->installable);
    EXPECT_FALSE(fine->installable);
}

TEST(ContainerStatus, InstalledAndProcessingMatchExactly)
{
    const auto web = entry("Web");
    const auto db = entry("db");
    ContainerStatusIndex({web, db}).update({{"web", "db"}, {"Web", " db"}, {}, {}});
    EXPECT_FALSE(web->installed);
    EXPECT_TRUE(web->beingInstalled);
    EXPECT_TRUE(db->installed);
    EXPECT_FALSE(db->beingInstalled);
}

TEST(ContainerStatus, ConflictProblems)
{
    const auto a = entry("A", {"B", "C", "D", "E"});
    const auto b = entry("B");
    const auto c = entry("C");
    const auto d = entry("D");
    const auto d2 = entry("D"); // a second entry of the same name
    a->inCart = false;
    d2->inCart = true;
    b->inCart = true;
    ContainerStatusIndex status({a, b, c, d, d2});
    const StatusInputs inputs{{"B"}, {"C"}, {}, {"arm64"}};
    status.update(inputs);
    EXPECT_EQ(
        a->problems.items(),
        (QStringList{"A conflicts with installed package B", "A conflicts with selected package B",
                     "A conflicts with package C currently being installed", "A conflicts with selected package D"}));
    EXPECT_TRUE(b->problems.isEmpty()); // one-sided
    EXPECT_TRUE(d2->problems.isEmpty());

    // Stable and without duplicates on a second run of the same index, which then reports no change;
    // a cleared cart clears its problems.
    EXPECT_TRUE(status.update(inputs).empty());
    EXPECT_EQ(a->problems.size(), 4);
    d2->inCart = b->inCart = false;
    EXPECT_EQ(status.update(inputs), (std::vector<const ContainerModel *>{a.get()}));
    EXPECT_EQ(a->problems.items(), (QStringList{"A conflicts with installed package B",
                                                "A conflicts with package C currently being installed"}));
}

TEST(ContainerStatus, ArchitectureProblemOnlyInCart)
{
    const struct {
        const char *label;
        QStringList filter;
        QStringList arch;
        bool inCart;
        bool problem;
    } cases[] = {
        {"unknown device arch", {}, {"arm64"}, true, true},
        {"unknown device arch, not in cart", {}, {"arm64"}, false, false},
        {"matching", {"arm64"}, {"amd64", "arm64"}, true, false},
        {"other arch", {"arm64"}, {"amd64"}, true, true},
        {"case counts", {"arm64"}, {"ARM64"}, true, true},
        {"empty arch list", {"arm64"}, {}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto e = entry("X", {}, {}, c.arch);
        e->inCart = c.inCart;
        ContainerStatusIndex({e}).update({{}, {}, {}, c.filter});
        EXPECT_EQ(e->problems.items(),
                  c.problem ? QStringList{"X is not compatible with your device."} : QStringList{});
    }
}

TEST(ContainerStatus, SafeArchitecture)
{
    ContainerModel m;
    EXPECT_EQ(getSafeArchitecture(m, {}), std::nullopt);
    EXPECT_EQ(getSafeArchitecture(m, {"arm64"}), QStringLiteral("arm64"));
    m.archSpecific.emplace_back("amd64", ContainerModelArchSpecific{});
    m.archSpecific.emplace_back("arm64", ContainerModelArchSpecific{});
    EXPECT_EQ(getSafeArchitecture(m, {}), QStringLiteral("amd64"));
    EXPECT_EQ(getSafeArchitecture(m, {"riscv"}), QStringLiteral("riscv"));
    // The device architecture wins even without data for it, so this lookup can give null.
    EXPECT_EQ(m.getArchSpecific(getSafeArchitecture(m, {"riscv"})), nullptr);
}
