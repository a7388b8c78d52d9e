#include "messages/command_decoder.h"

#include <nlohmann/json.hpp>

#include <span>
#include <vector>

#include "messages/command_text.h"

namespace harrow {
namespace {

// A JSON value as the decoder needs it: unlike a DOM built by the library, an object keeps every
// member, duplicates included, so that a repeated "command" or field can be refused.
struct Node {
    enum class Kind { Null, Boolean, Number, String, Object, Array };
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    std::string key;  // the member name, when the node is an object member
    bool boolean = false;
    std::string text;
    bool unpaired = false;       // a string that held an unpaired surrogate, now U+FFFD
    std::vector<Node> children;  // object members or array elements, in order
};

constexpr int max_depth = 127;

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(const std::vector<std::size_t>& unpairedStrings) : unpaired_(unpairedStrings) {}

    std::optional<Node> root;

    bool null() override { return add(Node(Node::Kind::Null)); }
    bool boolean(bool value) override {
        Node node(Node::Kind::Boolean);
        node.boolean = value;
        return add(std::move(node));
    }
    bool number_integer(number_integer_t) override { return add(Node(Node::Kind::Number)); }
    bool number_unsigned(number_unsigned_t) override { return add(Node(Node::Kind::Number)); }
    bool number_float(number_float_t, const string_t&) override { return add(Node(Node::Kind::Number)); }
    bool string(string_t& value) override {
        Node node(Node::Kind::String);
        node.text = std::move(value);
        node.unpaired = next_string_unpaired();
        return add(std::move(node));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool key(string_t& name) override {
        // A name with an unpaired surrogate matches no command's field, so it is simply ignored.
        next_string_unpaired();
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<Node> open_;  // the containers being filled, innermost last
    std::string pending_key_;
    const std::vector<std::size_t>& unpaired_;
    std::size_t strings_ = 0;       // strings and names seen so far
    std::size_t nextUnpaired_ = 0;  // the first entry of unpaired_ not yet reached

    // Strings and names arrive in the order they stand in the text, the order they were counted in.
    bool next_string_unpaired() {
        const std::size_t ordinal = strings_++;
        if (nextUnpaired_ < unpaired_.size() && unpaired_[nextUnpaired_] == ordinal) {
            ++nextUnpaired_;
            return true;
        }
        return false;
    }

    Node with_key(Node node) {
        if (!open_.empty() && open_.back().kind == Node::Kind::Object) node.key = std::move(pending_key_);
        return node;
    }
    bool open(Node::Kind kind) {
        // The limit holds anywhere in the text, inside members the command ignores too.
        if (static_cast<int>(open_.size()) >= max_depth) return false;
        open_.push_back(with_key(Node(kind)));
        return true;
    }
    bool close() {
        Node node = std::move(open_.back());
        open_.pop_back();
        return attach(std::move(node));
    }
    bool add(Node node) { return attach(with_key(std::move(node))); }
    bool attach(Node node) {
        if (open_.empty()) {
            root = std::move(node);
        } else {
            open_.back().children.push_back(std::move(node));
        }
        return true;
    }
};

// The member of that name when it stands exactly once; a missing or repeated one is refused.
const Node* unique_member(const Node& object, std::string_view name) {
    const Node* found = nullptr;
    for (const Node& member : object.children) {
        if (member.key != name) continue;
        if (found) return nullptr;
        found = &member;
    }
    return found;
}

// A text field takes Unicode text only: a string that held an unpaired surrogate refuses the command,
// rather than reaching the disk as another name than the one the user typed.
std::optional<std::string> as_string(const Node* node) {
    if (!node || node->kind != Node::Kind::String || node->unpaired) return std::nullopt;
    return node->text;
}

std::optional<bool> as_boolean(const Node* node) {
    if (!node || node->kind != Node::Kind::Boolean) return std::nullopt;
    return node->boolean;
}

std::optional<BrowseTarget> target_from_name(std::string_view name) {
    if (name == "install") return BrowseTarget::Install;
    if (name == "resource") return BrowseTarget::Resource;
    return std::nullopt;
}

std::optional<BrowseTarget> as_target(const Node* node) {
    if (!node) return std::nullopt;
    if (node->kind == Node::Kind::String) return target_from_name(node->text);
    // The tagged form {"install": null} or {"resource": {}}: one member, nothing inside it.
    if (node->kind != Node::Kind::Object || node->children.size() != 1) return std::nullopt;
    const Node& tag = node->children.front();
    bool empty_value = tag.kind == Node::Kind::Null || (tag.kind == Node::Kind::Object && tag.children.empty());
    if (!empty_value) return std::nullopt;
    return target_from_name(tag.key);
}

enum class Name { Minimize, DragWindow, Close, Browse, Install, Uninstall, Finish };

std::optional<Name> command_name(const Node* node) {
    auto text = as_string(node);
    if (!text) return std::nullopt;
    static constexpr std::pair<std::string_view, Name> names[] = {
        {"minimize", Name::Minimize}, {"dragWindow", Name::DragWindow}, {"close", Name::Close},
        {"browse", Name::Browse},     {"install", Name::Install},       {"uninstall", Name::Uninstall},
        {"finish", Name::Finish},
    };
    for (const auto& [wire, name] : names) {
        if (*text == wire) return name;
    }
    return std::nullopt;
}

std::size_t field_count(Name name) {
    switch (name) {
    case Name::Browse: return 2;
    case Name::Install: return 4;
    case Name::Uninstall:
    case Name::Finish: return 1;
    default: return 0;
    }
}

// Builds the command from its fields in table order, whichever form they came in.
std::optional<UiCommand> build(Name name, std::span<const Node* const> f) {
    switch (name) {
    case Name::Minimize: return command::Minimize{};
    case Name::DragWindow: return command::DragWindow{};
    case Name::Close: return command::Close{};
    case Name::Browse: {
        auto target = as_target(f[0]);
        auto current = as_string(f[1]);
        if (!target || !current) return std::nullopt;
        return command::Browse{*target, std::move(*current)};
    }
    case Name::Install: {
        auto install_dir = as_string(f[0]);
        auto resource_dir = as_string(f[1]);
        auto shortcut = as_boolean(f[2]);
        auto launch_after = as_boolean(f[3]);
        if (!install_dir || !resource_dir || !shortcut || !launch_after) return std::nullopt;
        return command::Install{{std::move(*install_dir), std::move(*resource_dir), *shortcut, *launch_after}};
    }
    case Name::Uninstall: {
        auto delete_app_data = as_boolean(f[0]);
        if (!delete_app_data) return std::nullopt;
        return command::Uninstall{{*delete_app_data}};
    }
    case Name::Finish: {
        auto launch = as_boolean(f[0]);
        if (!launch) return std::nullopt;
        return command::Finish{*launch};
    }
    }
    return std::nullopt;
}

std::span<const std::string_view> field_names(Name name) {
    static constexpr std::string_view browse[] = {"target", "current"};
    static constexpr std::string_view install[] = {"installDir", "resourceDir", "desktopShortcut", "launchAfter"};
    static constexpr std::string_view uninstall[] = {"deleteAppData"};
    static constexpr std::string_view finish[] = {"launch"};
    switch (name) {
    case Name::Browse: return browse;
    case Name::Install: return install;
    case Name::Uninstall: return uninstall;
    case Name::Finish: return finish;
    default: return {};
    }
}

std::optional<UiCommand> from_object(const Node& object) {
    auto name = command_name(unique_member(object, "command"));
    if (!name) return std::nullopt;
    std::vector<const Node*> fields;
    for (std::string_view field : field_names(*name)) {
        const Node* member = unique_member(object, field);
        if (!member) return std::nullopt;
        fields.push_back(member);
    }
    return build(*name, fields);
}

std::optional<UiCommand> from_array(const Node& array) {
    if (array.children.empty()) return std::nullopt;
    auto name = command_name(&array.children.front());
    if (!name || array.children.size() != 1 + field_count(*name)) return std::nullopt;
    std::vector<const Node*> fields;
    for (std::size_t i = 1; i < array.children.size(); ++i) fields.push_back(&array.children[i]);
    return build(*name, fields);
}

}  // namespace

std::optional<UiCommand> decode_command(std::string_view text) {
    const CommandText prepared = command_text_for_parsing(text);
    TreeBuilder builder(prepared.unpairedStrings);
    // Strict: exactly one value, with only JSON white space around it.
    if (!nlohmann::json::sax_parse(prepared.text, &builder, nlohmann::json::input_format_t::json, true) ||
        !builder.root)
        return std::nullopt;
    const Node& root = *builder.root;
    if (root.kind == Node::Kind::Object) return from_object(root);
    if (root.kind == Node::Kind::Array) return from_array(root);
    return std::nullopt;
}

}  // namespace harrow
