#include "SaverList.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace saver_list {
namespace {

constexpr std::string_view Command = "tarnwave --root";
// One entry a line, as xscreensaver-settings lays its list out.
constexpr std::string_view Indent = "\t\t\t\t";
constexpr std::string_view EntryEnd = "\t\t\t\t    \\n";
// Above XScreenSaver's own list where Add wrote it out, so that Remove
// takes out only a list it wrote.
constexpr std::string_view OursMark = "# XScreenSaver's own list, written out by tarnwave-xscreensaver add";

// A backslash at the very end joins the next line on, unless it is itself
// escaped.
bool Continues(std::string_view line)
{
    std::size_t backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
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
    std::size_t first_line, last_line; // the lines its text is on
};

// The file's lines (and whether its last one ended in a newline), and its
// list: the lines it spans, its entries, and whether its last entry went
// without the "\n" that ends one.
struct List {
    std::vector<std::string> lines;
    bool final_newline = true;
    bool found = false;
    std::size_t first = 0, last = 0;
    std::vector<Entry> entries;
    bool open_end = false;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string Joined(const List& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
        text += list.lines[i];
        if (i + 1 < list.lines.size() || list.final_newline) text += '\n';
    }
    return text;
}

// Whether line i starts a resource, rather than carrying on the one above.
bool Starts(const std::vector<std::string>& lines, std::size_t i)
{
    return i == 0 || !Continues(lines[i - 1]);
}

// The lines (from 0) that start resource `name`.
std::vector<std::size_t> Finds(const std::vector<std::string>& lines, std::string_view name)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (Starts(lines, i) && ValueOf(lines[i], name) != std::string_view::npos) found.push_back(i);
    return found;
}

std::optional<std::size_t> Find(const std::vector<std::string>& lines, std::string_view name)
{
    const auto found = Finds(lines, name);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

void ReadEntries(List& list)
{
    std::string text;
    bool begun = false; // the entry has text
    std::size_t from = 0, to = 0;
    const auto end_entry = [&] {
        if (begun) list.entries.push_back({std::string(Trimmed(text)), from, to});
        text.clear();
        begun = false;
    };
    for (std::size_t i = list.first; i <= list.last; ++i) {
        std::string_view line = list.lines[i];
        if (i == list.first) line.remove_prefix(ValueOf(line, "programs"));
        if (Continues(line)) line.remove_suffix(1);
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == 'n') {
                end_entry();
                ++at;
                continue;
            }
            const std::size_t length = line[at] == '\\' && at + 1 < line.size() ? 2 : 1;
            text += line.substr(at, length);
            if (!std::isspace(static_cast<unsigned char>(line[at]))) {
                if (!begun) from = i;
                begun = true;
                to = i;
            }
            at += length - 1;
        }
    }
    list.open_end = begun;
    end_entry();
}

List ReadAsItIs(const std::string& file)
{
    List list;
    list.lines = Lines(file);
    list.final_newline = file.empty() || file.back() == '\n';
    if (const auto first = Find(list.lines, "programs")) {
        list.found = true;
        list.first = list.last = *first;
        while (list.last + 1 < list.lines.size() && Continues(list.lines[list.last])) ++list.last;
        ReadEntries(list);
    }
    return list;
}

List Read(const std::string& file)
{
    if (const auto why = Refused(file)) throw std::invalid_argument(*why);
    return ReadAsItIs(file);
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

// Where the value of a one-line resource is on its line, spaces left out.
std::pair<std::size_t, std::size_t> ValueSpan(std::string_view line, std::string_view name)
{
    std::size_t from = ValueOf(line, name), to = line.size();
    while (from < to && std::isspace(static_cast<unsigned char>(line[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(line[to - 1]))) --to;
    return {from, to};
}

std::optional<std::string> Value(const std::vector<std::string>& lines, std::string_view name)
{
    const auto line = Find(lines, name);
    if (!line) return std::nullopt;
    const auto [from, to] = ValueSpan(lines[*line], name);
    return lines[*line].substr(from, to - from);
}

Choice ChoiceOf(const std::vector<std::string>& lines)
{
    return {Value(lines, "mode"), Value(lines, "selected")};
}

// Sets a one-line resource, only its value changed and its spacing kept, or
// takes its line out for none; a new one goes before the list, as
// xscreensaver-settings orders them.
void Set(List& list, std::string_view name, const std::optional<std::string>& value)
{
    const auto line = Find(list.lines, name);
    if (line && !value) {
        list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(*line));
        if (list.found && *line < list.first) --list.first, --list.last;
    } else if (line) {
        const auto [from, to] = ValueSpan(list.lines[*line], name);
        list.lines[*line].replace(from, to - from, *value);
    } else if (value) {
        std::size_t at = list.found ? list.first : list.lines.size();
        if (at > 0 && list.lines[at - 1] == OursMark) --at; // the mark stays on the list it marks
        list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(name) + ":\t\t" + *value);
        if (list.found) ++list.first, ++list.last;
    }
}

void SetChoice(List& list, const Choice& choice)
{
    Set(list, "mode", choice.mode);
    Set(list, "selected", choice.selected);
}

std::string EntryLine(std::string_view entry)
{
    return std::string(Indent) + std::string(entry) + std::string(EntryEnd);
}

// XScreenSaver's list as Add writes it out into a file without one.
std::vector<std::string> SystemBlock(const std::string& system_list)
{
    auto block = Lines("programs:" + system_list + "\n"); // its every line, an empty last one too
    block.insert(block.begin(), std::string(OursMark));
    return block;
}

std::optional<long> Index(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 9) return std::nullopt;
    const bool negative = text->front() == '-';
    if (text->size() == (negative ? 1u : 0u) ||
        !std::all_of(text->begin() + (negative ? 1 : 0), text->end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return std::stol(*text);
}

std::vector<std::string> Texts(const std::vector<Entry>& entries)
{
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const auto& entry : entries) texts.push_back(entry.text);
    return texts;
}

} // namespace

std::optional<std::string> Refused(const std::string& file)
{
    const auto lines = Lines(file);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i].back() == '\r')
            return "line " + std::to_string(i + 1) +
                   " ends in CR LF (a Windows line end), which XScreenSaver does not read as one";
    for (const char* name : {"programs", "mode", "selected"}) {
        const auto found = Finds(lines, name);
        if (found.size() > 1)
            return std::string("it gives ") + name + ": twice (lines " + std::to_string(found[0] + 1) + " and " +
                   std::to_string(found[1] + 1) + "): keep the one you mean";
        if (!found.empty() && std::string_view(name) != "programs" && Continues(lines[found[0]]))
            return std::string(name) + ": on line " + std::to_string(found[0] + 1) +
                   " runs on over the next line, which XScreenSaver's own settings never write";
    }
    if (!lines.empty() && Continues(lines.back()))
        return "its last line ends in a backslash that continues it into nothing";
    return std::nullopt;
}

std::vector<std::string> Entries(const std::string& file)
{
    return Texts(Read(file).entries);
}

std::string SystemList(const std::string& app_defaults)
{
    const List list = ReadAsItIs(app_defaults);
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

    const bool added = edited.tarnwave < 0;
    if (added) {
        edited.changed = true;
        if (!list.found) {
            // XScreenSaver's own list first, so that its indices stay: at
            // the end, or, where the file's last line has no newline to
            // keep, at the top.
            const auto block = SystemBlock(system_list);
            const std::size_t at = list.final_newline ? list.lines.size() : 0;
            list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
            const bool newline = list.final_newline;
            list = Read(Joined(list));
            list.final_newline = newline;
        }
        edited.tarnwave = static_cast<int>(list.entries.size());
        // Tarnwave's line carries the "\n" that ends the last entry where
        // that has none, so that taking the line out leaves it as it was.
        const std::string separator = list.open_end ? "\\n" : "";
        std::string& final_line = list.lines[list.last];
        if (list.last > list.first && Blank(final_line)) {
            // The list ends on an empty line, as xscreensaver-settings writes it.
            list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(list.last),
                              separator + EntryLine(Command) + "\\");
        } else {
            final_line += "\\";
            list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(list.last + 1),
                              separator + EntryLine(Command));
        }
    }
    if (only) {
        const Choice one{"one", std::to_string(edited.tarnwave)};
        if (ChoiceOf(list.lines) != one) {
            SetChoice(list, one);
            edited.changed = edited.choice_moved = true;
        }
    }
    if (added && Index(edited.before.selected) == edited.tarnwave) edited.choice_moved = true;
    if (edited.changed) edited.file = Joined(list);
    return edited;
}

Edited Remove(const std::string& file, const std::string& system_list, const std::optional<Choice>& restore)
{
    List list = Read(file);
    Edited edited{file, false, ChoiceOf(list.lines)};
    std::vector<std::size_t> gone;
    std::vector<Entry> kept;
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (IsTarnwave(list.entries[i].text))
            gone.push_back(i);
        else
            kept.push_back(list.entries[i]);
    if (gone.empty()) return edited;
    edited.changed = true;

    // The chosen hack's index, following the entries taken out before it;
    // one past the list's end points at nothing, and stays so.
    Choice choice = edited.before;
    const auto selected = Index(choice.selected);
    if (selected && *selected >= 0 && static_cast<std::size_t>(*selected) < list.entries.size()) {
        const auto at = static_cast<std::size_t>(*selected);
        if (std::find(gone.begin(), gone.end(), at) == gone.end()) {
            choice.selected = std::to_string(
                *selected - std::count_if(gone.begin(), gone.end(), [&](std::size_t i) { return i < at; }));
        } else if (choice.mode == "one") {
            choice = restore ? *restore : Choice{"random", "-1"};
        } else {
            // A mode of the user's own, kept.
            choice.selected = restore && restore->selected ? *restore->selected : "-1";
        }
    }

    // Entries alone on their lines go with their lines, the continuation
    // Add put on the line before them taken off again; where that would
    // change the other entries (Tarnwave sharing a line with one, say),
    // the list is written out anew, one entry a line.
    const auto alone = [&](std::size_t e) {
        const Entry& entry = list.entries[e];
        for (std::size_t other = 0; other < list.entries.size(); ++other)
            if (other != e && list.entries[other].last_line >= entry.first_line &&
                list.entries[other].first_line <= entry.last_line)
                return false;
        return entry.first_line > list.first;
    };
    std::vector<std::string> block(list.lines.begin() + static_cast<std::ptrdiff_t>(list.first),
                                   list.lines.begin() + static_cast<std::ptrdiff_t>(list.last + 1));
    bool simple = std::all_of(gone.begin(), gone.end(), alone);
    if (simple) {
        for (auto e = gone.rbegin(); e != gone.rend(); ++e) {
            const bool at_end = list.entries[*e].last_line == list.first + block.size() - 1;
            block.erase(block.begin() + static_cast<std::ptrdiff_t>(list.entries[*e].first_line - list.first),
                        block.begin() + static_cast<std::ptrdiff_t>(list.entries[*e].last_line - list.first + 1));
            if (at_end && Continues(block.back())) block.back().pop_back();
        }
        List check;
        check.lines = block;
        check.found = true;
        check.last = check.lines.size() - 1;
        ReadEntries(check);
        simple = Texts(check.entries) == Texts(kept);
    }
    if (!simple) {
        block = {"programs:\t\\"};
        for (const auto& entry : kept) block.push_back(EntryLine(entry.text) + "\\");
        block.emplace_back();
    }
    std::size_t from = list.first, to = list.last + 1;
    // XScreenSaver's own list, as Add wrote it: the file had none.
    if (from > 0 && list.lines[from - 1] == OursMark) {
        auto ours = SystemBlock(system_list);
        ours.erase(ours.begin());
        if (ours == block) {
            --from;
            block.clear();
        }
    }
    list.lines.erase(list.lines.begin() + static_cast<std::ptrdiff_t>(from),
                     list.lines.begin() + static_cast<std::ptrdiff_t>(to));
    list.lines.insert(list.lines.begin() + static_cast<std::ptrdiff_t>(from), block.begin(), block.end());
    list.found = !block.empty();
    list.first = from;
    list.last = block.empty() ? from : from + block.size() - 1;
    if (choice != edited.before) SetChoice(list, choice);
    edited.file = Joined(list);
    return edited;
}

} // namespace saver_list
