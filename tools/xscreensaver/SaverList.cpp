#include "SaverList.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace saver_list {
namespace {

constexpr std::string_view Command = "tarnwave --root";
// One entry a line, as xscreensaver-settings lays its list out.
constexpr std::string_view Indent = "\t\t\t\t";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool Blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A backslash at the very end joins the next line on, unless it is itself
// escaped.
bool Continues(std::string_view line)
{
    std::size_t backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

// Where the value of resource `name` starts on the line ("name:" or
// "*name:", spaces around), or npos.
std::size_t ValueOf(std::string_view line, std::string_view name)
{
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at < line.size() && line[at] == '*') ++at;
    if (line.compare(at, name.size(), name) != 0) return std::string_view::npos;
    at += name.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at < line.size() && line[at] == ':' ? at + 1 : std::string_view::npos;
}

struct Entry {
    std::string text;
    std::size_t first_line, last_line;
};

// The file's lines, and its list: the lines it spans and its entries.
struct List {
    std::vector<std::string> lines;
    bool found = false;
    std::size_t first = 0, last = 0;
    std::vector<Entry> entries;
};

List Read(const std::string& file)
{
    List list;
    list.lines = Lines(file);
    for (std::size_t i = 0; i < list.lines.size() && !list.found; ++i)
        if (ValueOf(list.lines[i], "programs") != std::string_view::npos) {
            list.found = true;
            list.first = list.last = i;
            while (list.last + 1 < list.lines.size() && Continues(list.lines[list.last])) ++list.last;
        }
    if (!list.found) return list;
    // The entries, split at each "\n"; one may run over several lines.
    std::string text;
    std::size_t from = list.first;
    const auto end_entry = [&](std::size_t line) {
        if (!Blank(text)) list.entries.push_back({std::string(Trimmed(text)), from, line});
        text.clear();
    };
    for (std::size_t i = list.first; i <= list.last; ++i) {
        std::string_view line = list.lines[i];
        if (i == list.first) line.remove_prefix(ValueOf(line, "programs"));
        if (i < list.last || Continues(line)) line.remove_suffix(1);
        if (Blank(text)) from = i;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == 'n') {
                end_entry(i);
                from = i;
                ++at;
            } else if (line[at] == '\\' && at + 1 < line.size()) {
                text += line.substr(at, 2);
                ++at;
            } else {
                text += line[at];
            }
        }
    }
    end_entry(list.last);
    return list;
}

// Whether an entry runs Tarnwave: "[-] [visual:] ["name"] command", its
// command's program named tarnwave, wherever it is.
bool IsTarnwave(std::string_view entry)
{
    entry = Trimmed(entry);
    if (!entry.empty() && entry.front() == '-') entry = Trimmed(entry.substr(1));
    const auto word_end = entry.find_first_of(":\" \t");
    if (word_end != std::string_view::npos && entry[word_end] == ':') entry = Trimmed(entry.substr(word_end + 1));
    if (!entry.empty() && entry.front() == '"') {
        const auto close = entry.find('"', 1);
        entry = close == std::string_view::npos ? std::string_view{} : Trimmed(entry.substr(close + 1));
    }
    std::string_view program = entry.substr(0, entry.find_first_of(" \t"));
    if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
    std::string lower(program);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "tarnwave";
}

// The value of a one-line resource, and the line it is on.
std::optional<std::size_t> Find(const std::vector<std::string>& lines, std::string_view name)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (ValueOf(lines[i], name) != std::string_view::npos) return i;
    return std::nullopt;
}

std::string Value(const std::vector<std::string>& lines, std::string_view name)
{
    const auto line = Find(lines, name);
    return line ? std::string(Trimmed(std::string_view(lines[*line]).substr(ValueOf(lines[*line], name)))) : "";
}

Choice ChoiceOf(const std::vector<std::string>& lines)
{
    return {Value(lines, "mode"), Value(lines, "selected")};
}

// Sets a one-line resource, or takes it out for an empty value; a new one
// goes before the list, as xscreensaver-settings orders them.
void Set(List& list, std::string_view name, const std::string& value)
{
    const auto line = Find(list.lines, name);
    // The spacing the file has, kept.
    std::string text = std::string(name) + ":\t\t" + value;
    if (line) {
        const std::string& was = list.lines[*line];
        const auto from = was.find_first_not_of(" \t", ValueOf(was, name));
        text = was.substr(0, from == std::string::npos ? was.size() : from) + value;
    }
    if (line && value.empty()) {
        list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(*line));
        if (list.found && *line < list.first) --list.first, --list.last;
    } else if (line) {
        list.lines[*line] = text;
    } else if (!value.empty()) {
        const std::size_t at = list.found ? list.first : list.lines.size();
        list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(at), text);
        if (list.found) ++list.first, ++list.last;
    }
}

void SetChoice(List& list, const Choice& choice)
{
    Set(list, "mode", choice.mode);
    Set(list, "selected", choice.selected);
}

std::string EntryLine(std::string_view entry, bool more)
{
    return std::string(Indent) + std::string(entry) + "\t\t\t\t    \\n" + (more ? "\\" : "");
}

} // namespace

std::vector<std::string> Entries(const std::string& file)
{
    std::vector<std::string> entries;
    for (const auto& entry : Read(file).entries) entries.push_back(entry.text);
    return entries;
}

std::string SystemList(const std::string& app_defaults)
{
    const List list = Read(app_defaults);
    if (!list.found) return "";
    std::string lines;
    for (std::size_t i = list.first; i <= list.last; ++i) {
        std::string_view line = list.lines[i];
        if (i == list.first) line.remove_prefix(ValueOf(line, "programs"));
        lines += line;
        if (i < list.last) lines += '\n';
    }
    return lines;
}

Edited Add(const std::string& file, const std::string& system_list, bool only)
{
    List list = Read(file);
    Edited edited{file, false, ChoiceOf(list.lines)};
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (IsTarnwave(list.entries[i].text)) edited.tarnwave = static_cast<int>(i);

    if (edited.tarnwave < 0) {
        edited.changed = true;
        if (!list.found) {
            // XScreenSaver's own list first, so that its indices stay.
            const std::string block = "programs:" + system_list;
            list = Read(Joined(list.lines) + block + "\n");
        }
        edited.tarnwave = static_cast<int>(list.entries.size());
        std::string& final_line = list.lines[list.last];
        if (Blank(list.last == list.first ? std::string_view(final_line).substr(ValueOf(final_line, "programs"))
                                          : std::string_view(final_line))) {
            // The list ends on a line of its own, as xscreensaver-settings writes it.
            if (list.last == list.first) {
                final_line += "\t\\";
                list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(list.last + 1),
                                  EntryLine(Command, false));
            } else {
                list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(list.last),
                                  EntryLine(Command, true));
            }
        } else {
            std::string_view kept = final_line;
            while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.remove_suffix(1);
            std::string joined(kept);
            if (joined.size() < 2 || joined.compare(joined.size() - 2, 2, "\\n") != 0) joined += " \\n";
            final_line = joined + "\\";
            list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(list.last + 1),
                              EntryLine(Command, false));
        }
    }
    if (only) {
        const Choice one{"one", std::to_string(edited.tarnwave)};
        if (ChoiceOf(list.lines) != one) {
            SetChoice(list, one);
            edited.changed = true;
        }
    }
    if (edited.changed) edited.file = Joined(list.lines);
    return edited;
}

Edited Remove(const std::string& file, const std::optional<Choice>& restore)
{
    List list = Read(file);
    Edited edited{file, false, ChoiceOf(list.lines)};
    std::vector<std::size_t> gone;
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (IsTarnwave(list.entries[i].text)) gone.push_back(i);
    if (gone.empty()) return edited;
    edited.changed = true;

    // The chosen hack's index, following the entries taken out before it.
    Choice choice = edited.before;
    char* end = nullptr;
    const long selected = std::strtol(choice.selected.c_str(), &end, 10);
    if (!choice.selected.empty() && *end == '\0' && selected >= 0) {
        const bool was_tarnwave = std::find(gone.begin(), gone.end(), static_cast<std::size_t>(selected)) != gone.end();
        if (was_tarnwave) {
            choice = restore ? *restore : Choice{"random", "-1"};
        } else {
            const auto before = std::count_if(gone.begin(), gone.end(),
                                              [&](std::size_t i) { return i < static_cast<std::size_t>(selected); });
            choice.selected = std::to_string(selected - before);
        }
    }

    // Entries alone on their lines go with their lines; where Tarnwave
    // shares a line with another entry, the list is written out anew, one
    // entry a line.
    const auto alone = [&](std::size_t e) {
        const Entry& entry = list.entries[e];
        for (std::size_t other = 0; other < list.entries.size(); ++other)
            if (other != e && list.entries[other].last_line >= entry.first_line &&
                list.entries[other].first_line <= entry.last_line)
                return false;
        return entry.first_line > list.first;
    };
    std::vector<std::string> block;
    if (std::all_of(gone.begin(), gone.end(), alone)) {
        block.assign(list.lines.begin() + static_cast<std::ptrdiff_t>(list.first),
                     list.lines.begin() + static_cast<std::ptrdiff_t>(list.last + 1));
        for (auto e = gone.rbegin(); e != gone.rend(); ++e)
            block.erase(block.begin() + static_cast<std::ptrdiff_t>(list.entries[*e].first_line - list.first),
                        block.begin() + static_cast<std::ptrdiff_t>(list.entries[*e].last_line - list.first + 1));
        // The list's last line may have gone: the one now last ends it.
        if (Continues(block.back())) block.back().pop_back();
    } else {
        block.push_back("programs:\t\\");
        for (std::size_t e = 0; e < list.entries.size(); ++e)
            if (std::find(gone.begin(), gone.end(), e) == gone.end())
                block.push_back(EntryLine(list.entries[e].text, true));
        block.push_back("");
    }
    list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(list.first),
                     list.lines.begin() + static_cast<std::ptrdiff_t>(list.last + 1));
    list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(list.first), block.begin(), block.end());
    list.last = list.first + block.size() - 1;
    if (choice != edited.before) SetChoice(list, choice);
    edited.file = Joined(list.lines);
    return edited;
}

} // namespace saver_list
