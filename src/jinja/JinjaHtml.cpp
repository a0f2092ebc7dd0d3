#include "jinja/JinjaHtml.h"

#include "jinja/JinjaText.h"

#include <algorithm>

namespace jinja {

namespace {

const html::NamedReference *findNamed(std::string_view name)
{
    const auto refs = html::namedReferences();
    const auto it = std::lower_bound(refs.begin(), refs.end(), name,
                                     [](const html::NamedReference &r, std::string_view n) { return r.name < n; });
    return it != refs.end() && it->name == name ? &*it : nullptr;
}

bool isNameStop(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '<' || c == '&' || c == '#' || c == ';';
}

int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return static_cast<int>((c | 0x20) - 'a' + 10);
    return -1;
}

void appendNumeric(std::string &out, std::uint64_t num)
{
    const auto invalid = html::invalidNumericReferences();
    const auto it = std::lower_bound(invalid.begin(), invalid.end(), num,
                                     [](const html::NumericReplacement &r, std::uint64_t n) { return r.number < n; });
    if (it != invalid.end() && it->number == num) {
        out += it->text;
        return;
    }
    if ((num >= 0xD800 && num <= 0xDFFF) || num > 0x10FFFF) {
        appendUtf8(out, 0xFFFD);
        return;
    }
    const auto bad = html::invalidCodePoints();
    if (std::binary_search(bad.begin(), bad.end(), static_cast<char32_t>(num)))
        return;
    appendUtf8(out, static_cast<char32_t>(num));
}

}

std::string htmlUnescape(const std::string &s)
{
    if (s.find('&') == std::string::npos)
        return s;
    const std::u32string u = toU32(s);
    std::string out;
    std::size_t k = 0;
    while (k < u.size()) {
        if (u[k] != '&') {
            appendUtf8(out, u[k++]);
            continue;
        }
        std::size_t e = k + 1;
        if (e < u.size() && u[e] == '#') {
            const bool hex = e + 1 < u.size() && (u[e + 1] == 'x' || u[e + 1] == 'X');
            std::size_t d = e + (hex ? 2 : 1);
            std::uint64_t num = 0;
            const std::size_t first = d;
            for (; d < u.size(); ++d) {
                const int v = hexValue(u[d]);
                if (v < 0 || (!hex && v > 9))
                    break;
                // past the last code point every number gives the same replacement
                num = std::min<std::uint64_t>(num * (hex ? 16 : 10) + static_cast<std::uint64_t>(v), 0x110000);
            }
            if (d == first) {
                out += '&';
                ++k;
                continue;
            }
            if (d < u.size() && u[d] == ';')
                ++d;
            appendNumeric(out, num);
            k = d;
            continue;
        }
        while (e < u.size() && e - k - 1 < 32 && !isNameStop(u[e]))
            ++e;
        if (e == k + 1) {
            out += '&';
            ++k;
            continue;
        }
        if (e < u.size() && u[e] == ';')
            ++e;
        const std::u32string name = u.substr(k + 1, e - k - 1);
        const std::string whole = fromU32(name);
        if (const auto *ref = findNamed(whole)) {
            out += ref->text;
        } else {
            bool found = false;
            for (std::size_t x = name.size() - 1; x > 1 && !found; --x) {
                if (const auto *prefix = findNamed(fromU32(name.substr(0, x)))) {
                    out += prefix->text;
                    out += fromU32(name.substr(x));
                    found = true;
                }
            }
            if (!found)
                out += "&" + whole;
        }
        k = e;
    }
    return out;
}

}
