#include "screens/configure/form/SchemaFormModel.h"

#include "device/PayloadCodec.h"
#include "schemaform/JsonSchemaFormArray.h"
#include "schemaform/JsonSchemaFormBool.h"
#include "schemaform/JsonSchemaFormNumber.h"
#include "schemaform/JsonSchemaFormString.h"
#include "schemaform/SchemaFormValues.h"

using Kind = JsonSchemaFormObject::Kind;
using SchemaFormValues::valueText;

namespace {

// Keeps the order of enumValues, because choose() uses a position in this list as an index into
// them. An empty result means free input, and appendRows then makes a text or number row.
QStringList choicesOf(const JsonSchemaFormObject *item)
{
    if (item->kind() == Kind::String)
        return static_cast<const JsonSchemaFormString *>(item)->enumValues;
    QStringList out;
    if (item->kind() == Kind::Number) {
        for (const auto &value : static_cast<const JsonSchemaFormNumber *>(item)->enumValues)
            out.append(valueText(value));
    }
    return out;
}

// The whole subtree is walked because arrays nested inside the item may be collapsed too.
void forgetSubtree(QSet<const JsonSchemaFormObject *> &set, const JsonSchemaFormObject *item)
{
    set.remove(item);
    for (const auto &child : item->children)
        forgetSubtree(set, child.get());
}

} // namespace

SchemaFormModel::SchemaFormModel(QObject *parent)
    : QAbstractListModel(parent)
{}

// The QML engine calls this before it assigns properties, so the setters only store their text
// until componentComplete(). A model created from C++ never gets here and loads at once.
void SchemaFormModel::classBegin()
{
    m_complete = false;
}

void SchemaFormModel::componentComplete()
{
    m_complete = true;
    rebuild();
}

// The stored configText and schemaText stay as they were, so assigning a different text to either
// one later reloads from those texts and replaces these documents.
void SchemaFormModel::setDocuments(const nlohmann::ordered_json &config, const nlohmann::ordered_json &schema)
{
    reload([&] { m_tree.load(config, schema); });
}

// Once the component is complete, each changed text reloads the whole form and drops the edits
// made so far. Assigning an equal text keeps them.
void SchemaFormModel::setConfigText(const QString &text)
{
    if (text == m_configText)
        return;
    m_configText = text;
    rebuild();
}

void SchemaFormModel::setSchemaText(const QString &text)
{
    if (text == m_schemaText)
        return;
    m_schemaText = text;
    rebuild();
}

void SchemaFormModel::rebuild()
{
    if (!m_complete)
        return;
    // Hosts hand the two documents over one at a time; a form waits for both rather than warning
    // about the one that has not come yet.
    if (m_configText.isEmpty() || m_schemaText.isEmpty()) {
        if (m_tree.root() || !m_tree.unusableReason().isEmpty())
            reload([this] { m_tree.clear(); });
        return;
    }
    reload([this] { m_tree.loadText(m_configText, m_schemaText); });
}

// The rows point into the tree, so the tree is replaced inside the reset.
void SchemaFormModel::reload(const std::function<void()> &loadTree)
{
    beginResetModel();
    loadTree();
    // The set holds addresses from the replaced tree, so it is emptied before appendRows reads it.
    // Every array therefore starts expanded.
    m_collapsed.clear();
    m_rows.clear();
    if (m_tree.root())
        appendRows(m_rows, m_tree.root(), 0, -1);
    endResetModel();
    // The error path and row belonged to the old documents.
    dismissErrors();
    emit documentsChanged();
}

// Walks depth first, which gives the drawing order. elementIndex is the position inside an array,
// or -1 for an item that is not an array element.
void SchemaFormModel::appendRows(std::vector<Row> &rows, JsonSchemaFormObject *item, int depth, int elementIndex) const
{
    switch (item->kind()) {
    case Kind::Object: {
        // The root adds no indent, so its fields stay at depth 0. An object element of an array at
        // depth 0 arrives with depth 1: its ElementRow is at 1, its title line and fields at 2.
        int inner = item->parent ? depth + 1 : depth;
        int titleDepth = depth;
        if (elementIndex >= 0) {
            rows.push_back({RowKind::ElementRow, item, depth, elementIndex});
            titleDepth = inner;
        }
        // The title line gets -1 even inside an array, so only the ElementRow above it can be used
        // to remove the element.
        if (item->titleLine)
            rows.push_back({RowKind::TitleRow, item, titleDepth, -1});
        for (const auto &child : item->children)
            appendRows(rows, child.get(), inner, -1);
        break;
    }
    case Kind::String:
    case Kind::Number: {
        RowKind kind = item->kind() == Kind::String ? RowKind::TextRow : RowKind::NumberRow;
        if (!choicesOf(item).isEmpty())
            kind = RowKind::ChoiceRow;
        rows.push_back({kind, item, depth, elementIndex});
        break;
    }
    case Kind::Bool:
        rows.push_back({RowKind::CheckRow, item, depth, elementIndex});
        break;
    case Kind::Array:
        rows.push_back({RowKind::ArrayRow, item, depth, elementIndex});
        // Collapsing only leaves out rows. The elements stay in the tree and are still checked and
        // written.
        if (!m_collapsed.contains(item)) {
            for (const auto &element : item->children)
                appendRows(rows, element.get(), depth + 1, element->index);
        }
        break;
    }
}

// Call this after the tree or the collapsed set has changed. It turns the difference into at most
// one removal and one insertion, so views keep the rows before and after the changed block.
void SchemaFormModel::relayout(int firstChanged, int lastChanged)
{
    std::vector<Row> rows;
    if (m_tree.root())
        appendRows(rows, m_tree.root(), 0, -1);
    // The element index is left out on purpose: when element 0 is removed, the row of element 1
    // counts as the same row and is merely refreshed. Items are compared by address, without
    // reading through the old pointers.
    const auto same = [](const Row &a, const Row &b) {
        return a.item == b.item && a.kind == b.kind && a.depth == b.depth;
    };
    const size_t oldCount = m_rows.size();
    const size_t newCount = rows.size();
    size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && same(m_rows[prefix], rows[prefix]))
        ++prefix;
    // The suffix stops where the prefix ended, so no row is counted in both.
    size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           same(m_rows[oldCount - 1 - suffix], rows[newCount - 1 - suffix]))
        ++suffix;
    // Example: of 7 rows, row 2 is an array with elements in rows 3 to 5. Collapsing it leaves 4
    // rows, so prefix is 3, suffix is 1 and rows 3 to 5 are removed.
    if (oldCount - suffix > prefix) {
        beginRemoveRows({}, int(prefix), int(oldCount - suffix - 1));
        m_rows.erase(m_rows.begin() + qsizetype(prefix), m_rows.begin() + qsizetype(oldCount - suffix));
        endRemoveRows();
    }
    // After the removal m_rows holds just the shared prefix and suffix, so the new rows belong at
    // position prefix.
    if (newCount - suffix > prefix) {
        beginInsertRows({}, int(prefix), int(newCount - suffix - 1));
        m_rows.insert(m_rows.begin() + qsizetype(prefix), rows.begin() + qsizetype(prefix),
                      rows.begin() + qsizetype(newCount - suffix));
        endInsertRows();
    }
    // The items already match here; this takes over the new element indexes that the comparison
    // ignored.
    m_rows = std::move(rows);
    // Element positions, paths and array messages may have moved; texts did not.
    firstChanged = std::max(0, std::min(firstChanged, int(m_rows.size()) - 1));
    // Callers may pass the old row count as the end. If 7 rows became 4, a last row of 7 is cut to
    // 3. With no rows left it becomes -1 and nothing is emitted.
    lastChanged = std::min(std::max(lastChanged, firstChanged), int(m_rows.size()) - 1);
    if (!m_rows.empty())
        emit dataChanged(index(firstChanged), index(lastChanged),
                         {MessageRole, ElementIndexRole, PathRole, ExpandedRole});
}

// The pointer goes into m_rows and is invalid after a relayout or reload, so callers copy what
// they need first.
const SchemaFormModel::Row *SchemaFormModel::rowAt(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    return &m_rows[size_t(row)];
}

// Returns the first match. An object element with a title line has two rows, and its ElementRow is
// the one found. An item inside a collapsed array gives -1.
int SchemaFormModel::rowOf(const JsonSchemaFormObject *item) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].item == item)
            return int(i);
    }
    return -1;
}

int SchemaFormModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> SchemaFormModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {DepthRole, "depth"},
        {TitleRole, "title"},
        {ShowTitleRole, "showTitle"},
        {DescriptionRole, "description"},
        {ValueTextRole, "valueText"},
        {MessageRole, "message"},
        {ChoicesRole, "choices"},
        {ChoiceIndexRole, "choiceIndex"},
        {CheckedRole, "checked"},
        {ExpandedRole, "expanded"},
        {ElementIndexRole, "elementIndex"},
        {FractionalRole, "fractional"},
        {PathRole, "path"},
    };
}

QVariant SchemaFormModel::data(const QModelIndex &index, int role) const
{
    const Row *row = rowAt(index.row());
    if (!row)
        return {};
    const JsonSchemaFormObject *item = row->item;
    switch (role) {
    case KindRole:
        return int(row->kind);
    case DepthRole:
        return row->depth;
    case TitleRole:
        if (row->kind == RowKind::TitleRow)
            return item->titleLine.value_or(QString());
        return item->title.value_or(QString());
    // A number choice shows its title even when empty, a string choice only when there is text,
    // and an array whenever a title is set, even an empty one.
    case ShowTitleRole:
        switch (row->kind) {
        case RowKind::TextRow:
            return !item->title.value_or(QString()).isEmpty();
        case RowKind::ChoiceRow:
            return item->kind() == Kind::Number || !item->title.value_or(QString()).isEmpty();
        case RowKind::ArrayRow:
            return item->title.has_value();
        default:
            return true;
        }
    case DescriptionRole:
        return item->description.value_or(QString());
    case ValueTextRole:
        if (item->kind() == Kind::Number)
            return static_cast<const JsonSchemaFormNumber *>(item)->_getFromConfig();
        if (item->kind() == Kind::String)
            return static_cast<const JsonSchemaFormString *>(item)->_getFromConfig().value_or(QString());
        return QString();
    case MessageRole:
        if (row->kind == RowKind::TextRow || row->kind == RowKind::NumberRow || row->kind == RowKind::ArrayRow)
            return item->currentMessage().value_or(QString());
        return QString();
    case ChoicesRole:
        return choicesOf(item);
    case ChoiceIndexRole:
        if (row->kind != RowKind::ChoiceRow || !item->config)
            return -1;
        // The value is looked up by its text. A value outside the choices gives -1, the same as no
        // value.
        return int(choicesOf(item).indexOf(valueText(*item->config)));
    case CheckedRole:
        return item->kind() == Kind::Bool && static_cast<const JsonSchemaFormBool *>(item)->_getFromConfig();
    case ExpandedRole:
        // Only arrays enter the set, so other rows report true.
        return !m_collapsed.contains(item);
    case ElementIndexRole:
        return row->elementIndex;
    case FractionalRole:
        return item->kind() == Kind::Number && !static_cast<const JsonSchemaFormNumber *>(item)->integer;
    case PathRole:
        return item->path();
    default:
        return {};
    }
}

QString SchemaFormModel::setText(int row, const QString &text)
{
    const Row *r = rowAt(row);
    if (!r || (r->kind != RowKind::TextRow && r->kind != RowKind::NumberRow))
        return text;
    QString kept = text;
    // Integer fields keep a point and an exponent too: a value such as 3.0 must not turn into 350
    // when a digit is typed after the 3. Whether the text is whole is the check's business.
    if (r->kind == RowKind::NumberRow)
        kept = SchemaFormValues::filterNumberText(text, true);
    r->item->config = nlohmann::ordered_json(kept.toStdString());
    emit dataChanged(index(row), index(row), {MessageRole});
    // Array messages quote their elements.
    for (const JsonSchemaFormObject *up = r->item->parent; up; up = up->parent) {
        if (up->kind() == Kind::Array) {
            const int at = rowOf(up);
            if (at >= 0)
                emit dataChanged(index(at), index(at), {MessageRole});
        }
    }
    return kept;
}

void SchemaFormModel::choose(int row, int choice)
{
    const Row *r = rowAt(row);
    if (!r || r->kind != RowKind::ChoiceRow)
        return;
    JsonSchemaFormObject *item = r->item;
    if (item->kind() == Kind::String) {
        const auto &values = static_cast<const JsonSchemaFormString *>(item)->enumValues;
        if (choice < 0 || choice >= values.size())
            return;
        item->config = nlohmann::ordered_json(values.at(choice).toStdString());
    } else {
        const auto &values = static_cast<const JsonSchemaFormNumber *>(item)->enumValues;
        if (choice < 0 || size_t(choice) >= values.size())
            return;
        // The enum's own JSON value is stored, not its display text, so it keeps its number type.
        item->config = values.at(size_t(choice));
    }
    emit dataChanged(index(row), index(row), {ValueTextRole, ChoiceIndexRole, MessageRole});
}

void SchemaFormModel::setChecked(int row, bool checked)
{
    const Row *r = rowAt(row);
    if (!r || r->kind != RowKind::CheckRow)
        return;
    r->item->config = nlohmann::ordered_json(checked);
    emit dataChanged(index(row), index(row), {CheckedRole});
}

void SchemaFormModel::setExpanded(int row, bool expanded)
{
    const Row *r = rowAt(row);
    if (!r || r->kind != RowKind::ArrayRow || expanded == !m_collapsed.contains(r->item))
        return;
    if (expanded)
        m_collapsed.remove(r->item);
    else
        m_collapsed.insert(r->item);
    // The array's own row counts as unchanged in the comparison, so it is named here to get its
    // ExpandedRole refreshed.
    relayout(row, row);
}

void SchemaFormModel::addElement(int row)
{
    const Row *r = rowAt(row);
    if (!r || r->kind != RowKind::ArrayRow)
        return;
    auto *array = static_cast<JsonSchemaFormArray *>(r->item);
    array->_addToConfig();
    // A collapsed array is opened so that the new element gets a row.
    m_collapsed.remove(array);
    relayout(row, int(m_rows.size()));
}

void SchemaFormModel::removeElement(int row)
{
    const Row *r = rowAt(row);
    if (!r || r->elementIndex < 0 || !r->item->parent || r->item->parent->kind() != Kind::Array)
        return;
    auto *array = static_cast<JsonSchemaFormArray *>(r->item->parent);
    // This comes before the removal, while the subtree can still be walked. An address left in the
    // set could later match a new item and show it collapsed.
    forgetSubtree(m_collapsed, r->item);
    const int arrayRow = rowOf(array);
    array->_removeFromConfig(r->elementIndex);
    relayout(arrayRow, int(m_rows.size()));
}

bool SchemaFormModel::save()
{
    QString why;
    // An unusable tree has no field to name, so only the error flag is raised for it.
    const JsonSchemaFormObject *bad = m_tree.usable() ? m_tree.firstInvalid(&why) : nullptr;
    if (m_tree.usable() && !bad) {
        dismissErrors();
        emit saved(writtenText());
        return true;
    }
    if (bad) {
        // Open the arrays around the wrong field so that it can be shown.
        bool opened = false;
        // remove() stands first so that it runs for each ancestor; the other way round, the first
        // opened array would end the unfolding.
        for (const JsonSchemaFormObject *up = bad->parent; up; up = up->parent)
            opened = m_collapsed.remove(up) || opened;
        if (opened)
            relayout(0, int(m_rows.size()));
        m_errorPath = bad->path();
        m_errorMessage = why;
        // Looked up after the relayout, because opening arrays shifts the rows below them.
        m_errorRow = rowOf(bad);
    }
    m_showErrors = true;
    emit showErrorsChanged();
    return false;
}

void SchemaFormModel::dismissErrors()
{
    // Returning early avoids a change signal when no error is shown.
    if (!m_showErrors && m_errorRow < 0)
        return;
    m_showErrors = false;
    m_errorPath.clear();
    m_errorMessage.clear();
    m_errorRow = -1;
    emit showErrorsChanged();
}

QString SchemaFormModel::writtenText() const
{
    return m_tree.usable() ? PayloadCodec::compactJsonText(m_tree.written()) : QString();
}
