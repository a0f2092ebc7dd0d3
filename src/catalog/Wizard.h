#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

// A bundle element that breaks the bundle format; the message names the member and the fault.
class WizardParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One answer of a demo question.
struct WizardSelection {
    std::optional<QString> package;
    QString description;
    QString icon = QStringLiteral("question_mark");
    QStringList additionalNeeded;

    static WizardSelection FromDynamic(const nlohmann::ordered_json &map); // throws WizardParseError
    static WizardSelection dontUse();
};

// One question of a demo; `current` indexes `options` once the choice has been shown.
struct WizardChoice {
    QString description;
    bool mandatory = false;
    std::vector<WizardSelection> options;
    std::optional<int> current;

    static WizardChoice FromDynamic(const nlohmann::ordered_json &map); // throws WizardParseError
    // The first answer becomes current the first time the choice is shown.
    void show();
    const WizardSelection *currentSelection() const;
};

// A demo; two bundles with the same description are the same bundle.
struct WizardBundle {
    QString description;
    std::vector<WizardChoice> options;
    QString icon = QStringLiteral("alt_route");
    QStringList additionalNeeded;

    static WizardBundle FromDynamic(const nlohmann::ordered_json &map); // throws WizardParseError
    // Container names of the current answers, then the bundle's own; nullopt for an answer
    // that puts no container. Duplicates stay.
    std::vector<std::optional<QString>> selectedItems() const;

    bool operator==(const WizardBundle &other) const { return description == other.description; }
};

struct Wizard {
    std::vector<WizardBundle> options;

    // Bundles that break the format, and repeats of a description, are left out with a log line.
    static Wizard FromDynamic(const std::vector<nlohmann::ordered_json> &list);
};

size_t qHash(const WizardBundle &bundle, size_t seed = 0);
