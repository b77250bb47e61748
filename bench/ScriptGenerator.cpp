/*
 * Generates PHP-style source text of roughly a requested size from a seed, for benchmarks. A
 * Writer first fills about six sevenths of the target with classes; each is planned (name, parent,
 * properties, methods) and stored in m_classes before its text is written. It then writes
 * top-level code that makes objects of those classes and adds statements until the target is
 * reached. While writing it keeps m_self, the class whose method is being written, and m_locals,
 * the variables in scope with their kinds, so expressions draw only on names already defined and
 * of the wanted kind. Every choice comes from one splitmix64 Random, so a seed and target fix the
 * whole text.
 */
#include "bench/ScriptGenerator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace zentu::bench {

namespace {

// splitmix64: unlike the standard distributions, it gives the same sequence
// with every standard library, so a seed names one program everywhere.
class Random {
public:
    explicit Random(uint64_t seed)
        : m_state(seed)
    {
    }

    // One splitmix64 step: the state advances by a fixed step, and two multiply-xorshift rounds
    // mix its bits into the result.
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9e37'79b9'7f4a'7c15);
        z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9;
        z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11eb;
        return z ^ (z >> 31);
    }
    // Gives 0..n-1 by remainder; an n of 0 yields 0 rather than dividing by zero.
    size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }
    // Inclusive at both ends: between(3, 9) calls below(7) and so gives 3 through 9.
    size_t between(size_t low, size_t high) { return low + below(high - low + 1); }
    // True for p of the 100 equally likely values: percent(25) holds when below(100) is 0..24.
    bool percent(unsigned p) { return below(100) < p; }

    // Callers pass a non-empty container: on an empty one below(0) is 0 and items[0] is read
    // regardless.
    template<typename Container>
    auto const& pick(Container const& items)
    {
        return items[below(std::size(items))];
    }

private:
    // The only state; each next() advances it once.
    uint64_t m_state;
};

// Names stay clear of the keywords (and of their prefixes, where the
// normaliser or the grammar looks at prefixes): no "new", "class", "return",
// "function", "true", "false", "as", "if", "for", "while", "else", "delete".
constexpr std::array<std::string_view, 40> k_nouns = { "order", "invoice", "customer", "product", "cart", "account",
    "report", "session", "user", "item", "ledger", "payment", "shipment", "stock", "catalog", "review", "coupon",
    "address", "price", "page", "widget", "queue", "cache", "token", "event", "message", "record", "entry", "batch",
    "profile", "channel", "ticket", "budget", "route", "table", "column", "layout", "theme", "task", "vendor" };
constexpr std::array<std::string_view, 15> k_roles = { "service", "manager", "builder", "repository", "controller",
    "formatter", "validator", "handler", "provider", "factory", "model", "view", "store", "loader", "mapper" };
constexpr std::array<std::string_view, 20> k_attributes = { "name", "count", "total", "items", "options", "limit",
    "status", "label", "enabled", "owner", "rate", "offset", "size", "title", "parts", "mode", "level", "prefix",
    "index", "values" };
constexpr std::array<std::string_view, 24> k_verbs = { "get", "load", "save", "build", "render", "compute", "apply",
    "check", "format", "update", "reset", "merge", "collect", "resolve", "prepare", "describe", "sum", "find", "sort",
    "publish", "refresh", "emit", "measure", "scale" };
// Text for string literals and comments, and the suffix of flag names such as is_ready.
constexpr std::array<std::string_view, 32> k_words = { "ready", "pending", "done", "failed", "total", "items", "left",
    "unknown", "draft", "open", "closed", "hello", "world", "none", "default", "summary", "line", "value", "error",
    "warning", "ok", "next", "page", "of", "at", "by", "from", "to", "the", "each", "per", "most" };
// Separators that string literals carry between words; nothing here may end
// a literal or a statement early (quotes, ';', braces) or pass for a comment.
constexpr std::array<std::string_view, 8> k_separators = { " ", " ", " ", ", ", ": ", " - ", " / ", "." };

// The kind of a value, tracked for every local, property, parameter and return so operands fit
// where they go; Object and Closure have no literal, so literal_of writes NULL for them.
enum class Kind : uint8_t { Number, Text, Flag, List, Dict, Object, Closure };

// A fluent method is a with_ setter with one parameter named value of its property's kind; the
// others have up to three Number or Text parameters and a declared return kind that the body's
// last return produces.
struct Method {
    std::string name;
    std::vector<std::pair<std::string, Kind>> parameters;
    size_t defaulted { 0 };  // how many trailing parameters have a default
    bool fluent { false };   // returns $this
    Kind returns { Kind::Number };
};

struct ClassPlan {
    std::string name;
    // SIZE_MAX when there is no parent; otherwise an index below this class's own, since parents
    // are picked among classes already planned.
    size_t parent { SIZE_MAX };
    // Only the members this class declares, which write_class prints; properties and methods below
    // start as copies of the parent's and then gain these.
    std::vector<std::pair<std::string, Kind>> own_properties;
    std::vector<Method> own_methods;
    // Own and inherited members: what code that holds an instance may use.
    std::vector<std::pair<std::string, Kind>> properties;
    std::vector<Method> methods;
};

// A variable in scope while writing, with the kind that expressions may use it as.
struct Local {
    std::string name;
    Kind kind;
    size_t class_index { 0 };  // Object: which class
    size_t arity { 0 };        // Closure: how many arguments
};

// Statements at this depth open no nested blocks: a method body starts at depth 1 and each if,
// loop or closure body adds one, so at most two blocks nest inside it.
constexpr size_t k_max_depth = 3;

class Writer {
public:
    explicit Writer(uint64_t seed)
        : m_random(seed)
    {
    }

    // Returns at least target bytes, more by the last statement's length or by however far the
    // classes ran past the target.
    std::string run(size_t target)
    {
        // The reserve covers the overshoot past the target so the buffer rarely grows again.
        m_out.reserve(target + 4096);
        line("/* Generated application code: order handling, reporting and caching. */");
        // Classes take most of the text, as in real application code; the top
        // level that drives them takes the rest.
        size_t const classes_until = target - target / 7;
        while (m_out.size() < classes_until)
            write_class();
        write_top_level(target);
        return std::move(m_out);
    }

private:
    // ---- output ----

    void line(std::string_view text)
    {
        // Four spaces per indentation level; m_indent is raised and lowered around each block
        // body.
        m_out.append(m_indent * 4, ' ');
        m_out.append(text);
        m_out.push_back('\n');
    }

    // ---- names and literals ----

    std::string noun() { return std::string(m_random.pick(k_nouns)); }
    std::string attribute() { return std::string(m_random.pick(k_attributes)); }

    // One to four words in single quotes joined by separators; neither list holds a quote, so the
    // literal cannot end early.
    std::string string_literal()
    {
        std::string text = "'";
        size_t words = m_random.between(1, 4);
        for (size_t i = 0; i < words; ++i) {
            if (i > 0)
                text += m_random.pick(k_separators);
            text += m_random.pick(k_words);
        }
        return text + "'";
    }

    // Small numbers weigh most: one in four each from 0..9, 10..99, 100..9999 and 1..5.
    std::string number_literal()
    {
        switch (m_random.below(4)) {
        case 0:
            return std::to_string(m_random.below(10));
        case 1:
            return std::to_string(m_random.between(10, 99));
        case 2:
            return std::to_string(m_random.between(100, 9999));
        default:
            return std::to_string(m_random.between(1, 5));
        }
    }

    // Three to nine words as a block comment on a line of its own.
    void comment()
    {
        std::string text = "/* ";
        size_t words = m_random.between(3, 9);
        for (size_t i = 0; i < words; ++i) {
            if (i > 0)
                text += ' ';
            text += m_random.pick(k_words);
        }
        line(text + " */");
    }

    // ---- classes ----

    static Kind property_kind(std::string_view attribute)
    {
        if (attribute == "items" || attribute == "parts" || attribute == "values")
            return Kind::List;
        if (attribute == "options")
            return Kind::Dict;
        if (attribute == "enabled")
            return Kind::Flag;
        if (attribute == "name" || attribute == "status" || attribute == "label" || attribute == "owner"
            || attribute == "title" || attribute == "mode" || attribute == "prefix")
            return Kind::Text;
        return Kind::Number;
    }

    // Plans the next class without writing it; the name ends in the class's index, which keeps
    // every class name distinct whatever noun and role come up.
    ClassPlan plan_class()
    {
        ClassPlan plan;
        size_t index = m_classes.size();
        plan.name = noun() + "_" + std::string(m_random.pick(k_roles)) + "_" + std::to_string(index);
        // A quarter of the classes after the first extend an earlier one and start from copies of
        // its full member lists, so an instance's members include inherited ones.
        if (index > 0 && m_random.percent(25)) {
            plan.parent = m_random.below(index);
            plan.properties = m_classes[plan.parent].properties;
            plan.methods = m_classes[plan.parent].methods;
        }
        auto has_property = [&](std::string const& name) {
            return std::any_of(plan.properties.begin(), plan.properties.end(), [&](auto const& p) { return p.first == name; });
        };
        auto has_method = [&](std::string const& name) {
            return std::any_of(plan.methods.begin(), plan.methods.end(), [&](auto const& m) { return m.name == name; });
        };
        // Two to six draws, but a name already present, own or inherited, is skipped, so the class
        // may declare fewer, even none.
        size_t properties = m_random.between(2, 6);
        for (size_t i = 0; i < properties; ++i) {
            std::string name = attribute();
            if (has_property(name))
                continue;
            plan.own_properties.emplace_back(name, property_kind(name));
            plan.properties.emplace_back(name, property_kind(name));
        }
        size_t methods = m_random.between(3, 9);
        for (size_t i = 0; i < methods; ++i) {
            Method method;
            // Only the first two methods may be setters, each 60 percent of the time when the
            // class declares properties of its own.
            if (i < 2 && !plan.own_properties.empty() && m_random.percent(60)) {
                auto const& property = m_random.pick(plan.own_properties);
                method.name = "with_" + property.first;
                method.fluent = true;
                method.parameters.emplace_back("value", property.second);
            } else {
                method.name = std::string(m_random.pick(k_verbs)) + "_" + noun();
                method.returns = m_random.pick(std::array { Kind::Number, Kind::Number, Kind::Text, Kind::Text,
                    Kind::Flag, Kind::List });
                // Up to three parameters, the first named after a noun and the rest after
                // attributes; a repeated name is dropped rather than redrawn.
                size_t parameters = m_random.between(0, 3);
                for (size_t p = 0; p < parameters; ++p) {
                    std::string name = p == 0 ? noun() : attribute();
                    bool taken = std::any_of(method.parameters.begin(), method.parameters.end(),
                        [&](auto const& q) { return q.first == name; });
                    if (!taken)
                        method.parameters.emplace_back(name, m_random.percent(50) ? Kind::Number : Kind::Text);
                }
                // Only a trailing Number parameter gets a default, because write_method writes
                // defaults as the numbers 0 to 2.
                if (!method.parameters.empty() && method.parameters.back().second == Kind::Number
                    && m_random.percent(30))
                    method.defaulted = 1;
            }
            // A name the class already has, inherited or drawn earlier, is skipped, so no method
            // is redefined or overridden and two setters for one property collapse to one.
            if (has_method(method.name))
                continue;
            plan.own_methods.push_back(method);
            plan.methods.push_back(method);
        }
        return plan;
    }

    void write_class()
    {
        // The plan goes into m_classes before any text so the method bodies can look this class up
        // through m_self.
        m_classes.push_back(plan_class());
        size_t const index = m_classes.size() - 1;
        ClassPlan const plan = m_classes[index];
        if (m_random.percent(70))
            comment();
        std::string head = "class " + plan.name;
        if (plan.parent != SIZE_MAX)
            head += " extends " + m_classes[plan.parent].name;
        line(head + " {");
        ++m_indent;
        for (auto const& [name, kind] : plan.own_properties)
            line(std::string(m_random.percent(60) ? "protected" : "public") + " $" + name + " = " + initial_value(kind) + ";");
        for (auto const& method : plan.own_methods)
            write_method(index, method);
        --m_indent;
        line("}");
    }

    // A literal of the kind; dictionaries in property initialisers keep to
    // constant values.
    std::string literal_of(Kind kind, bool dictionary_with_variables)
    {
        switch (kind) {
        case Kind::Number:
            return number_literal();
        case Kind::Text:
            return string_literal();
        case Kind::Flag:
            return m_random.percent(50) ? "true" : "false";
        case Kind::List:
            return list_literal();
        case Kind::Dict:
            return dict_literal(dictionary_with_variables);
        default:
            return "NULL";
        }
    }

    std::string initial_value(Kind kind) { return literal_of(kind, false); }

    // Sets m_self and starts the locals from the parameters alone, so the body uses only names in
    // scope; that state carries into every statement written inside.
    void write_method(size_t class_index, Method const& method)
    {
        m_self = class_index;
        m_locals.clear();
        std::string head = std::string(m_random.percent(75) ? "public" : "private") + " function " + method.name + "(";
        for (size_t i = 0; i < method.parameters.size(); ++i) {
            auto const& [name, kind] = method.parameters[i];
            head += (i > 0 ? ", $" : "$") + name;
            // With defaulted 1 and three parameters, only i = 2 meets 2 + 1 >= 3 and gets a
            // default.
            if (i + method.defaulted >= method.parameters.size())
                head += " = " + std::to_string(m_random.below(3));
            m_locals.push_back({ name, kind });
        }
        line(head + ") {");
        ++m_indent;
        if (method.fluent) {
            // A setter's name is with_ plus the property, so dropping the first five characters
            // gives the property it assigns.
            line("$this->" + method.name.substr(5) + " = $value;");
            line("return $this;");
        } else {
            // Three to nine statements, then a return of the declared kind, which method_call
            // matches against when it looks for a value of a kind.
            write_block(1, m_random.between(3, 9));
            line("return " + value(method.returns) + ";");
        }
        --m_indent;
        line("}");
    }

    // ---- locals ----

    Local const* find_local(Kind kind)
    {
        std::vector<Local const*> matches;
        for (auto const& local : m_locals) {
            if (local.kind == kind)
                matches.push_back(&local);
        }
        return matches.empty() ? nullptr : m_random.pick(matches);
    }

    // A name defined again takes its new kind, so a reused name such as a loop counter or result_3
    // is only used as what it last held.
    void define_local(std::string const& name, Kind kind, size_t class_index = 0, size_t arity = 0)
    {
        for (auto& local : m_locals) {
            if (local.name == name) {
                local = { name, kind, class_index, arity };
                return;
            }
        }
        m_locals.push_back({ name, kind, class_index, arity });
    }

    // A property of $this with the given kind, as "$this->name".
    std::optional<std::string> own_property(Kind kind)
    {
        // Includes inherited properties; at the top level, where m_self is SIZE_MAX, there is no
        // $this and so nothing.
        if (m_self == SIZE_MAX)
            return std::nullopt;
        std::vector<std::string const*> matches;
        for (auto const& [name, property_kind] : m_classes[m_self].properties) {
            if (property_kind == kind)
                matches.push_back(&name);
        }
        if (matches.empty())
            return std::nullopt;
        return "$this->" + *m_random.pick(matches);
    }

    // ---- expressions ----

    std::string arguments(std::vector<std::pair<std::string, Kind>> const& parameters, size_t count)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                text += ", ";
            text += atom(parameters[i].second);
        }
        return text;
    }

    std::string call(Method const& method)
    {
        // Half the time a method with a defaulted parameter is called without it: with three
        // parameters and defaulted 1, count is 2.
        size_t count = method.parameters.size() - (method.defaulted > 0 && m_random.percent(50) ? method.defaulted : 0);
        return method.name + "(" + arguments(method.parameters, count) + ")";
    }

    // A call on an object, chained through fluent methods when the class has
    // them: $a->with_x(1)->with_y('b')->build_c($d).
    std::optional<std::string> method_call(Kind wanted, bool allow_this = true)
    {
        std::string receiver;
        size_t class_index;
        Local const* object = find_local(Kind::Object);
        // Inside a method the receiver is $this half the time an object local exists and always
        // when none does; at the top level only an object local serves, and nullopt means there
        // was none.
        if (allow_this && m_self != SIZE_MAX && (!object || m_random.percent(50))) {
            receiver = "$this";
            class_index = m_self;
        } else if (object) {
            receiver = "$" + object->name;
            class_index = object->class_index;
        } else {
            return std::nullopt;
        }
        // Setters return $this, so they serve only as links in a chain; the final call is always a
        // non-fluent method.
        ClassPlan const& plan = m_classes[class_index];
        std::vector<Method const*> fluent, finals;
        for (auto const& method : plan.methods)
            (method.fluent ? fluent : finals).push_back(&method);
        std::vector<Method const*> matching;
        for (auto const* method : finals) {
            if (method->returns == wanted)
                matching.push_back(method);
        }
        // With no method returning the wanted kind any non-fluent one is used, so the kind is a
        // preference; a class with only setters gives nothing.
        if (matching.empty())
            matching = finals;
        if (matching.empty())
            return std::nullopt;
        std::string text = receiver;
        // About a third of calls go through one or two setters first, each returning the same
        // object.
        if (!fluent.empty() && m_random.percent(35)) {
            size_t links = m_random.between(1, 2);
            for (size_t i = 0; i < links; ++i)
                text += "->" + call(*m_random.pick(fluent));
        }
        return text + "->" + call(*m_random.pick(matching));
    }

    // A short operand of the given kind.
    std::string atom(Kind kind)
    {
        size_t choice = m_random.below(10);
        if (choice < 4) {
            if (Local const* local = find_local(kind))
                return "$" + local->name;
        } else if (choice < 6) {
            if (auto property = own_property(kind))
                return *property;
        } else if (choice < 7 && kind != Kind::List && kind != Kind::Dict) {
            if (auto text = method_call(kind))
                return *text;
        } else if (choice < 8 && kind == Kind::Number) {
            if (Local const* list = find_local(Kind::List))
                return "$" + list->name + "[" + std::to_string(m_random.below(3)) + "]";
        } else if (choice < 8 && kind == Kind::Text) {
            if (Local const* dict = find_local(Kind::Dict))
                return "$" + dict->name + "['" + attribute() + "']";
        }
        return literal_of(kind, true);
    }

    // One to three numeric operands; with at least two, 30 percent of the time the first two are
    // parenthesised and count as one, giving (a - b) * c for three.
    std::string number_expression()
    {
        static constexpr std::array<std::string_view, 6> operators = { " + ", " + ", " - ", " * ", " / ", " % " };
        size_t operands = m_random.between(1, 3);
        std::string text = atom(Kind::Number);
        if (operands > 1 && m_random.percent(30)) {
            text = "(" + text + std::string(m_random.pick(operators)) + atom(Kind::Number) + ")";
            --operands;
        }
        for (size_t i = 1; i < operands; ++i)
            text += std::string(m_random.pick(operators)) + atom(Kind::Number);
        return text;
    }

    // One to four operands joined by concatenation; after the first, 30 percent are numbers.
    std::string text_expression()
    {
        size_t operands = m_random.between(1, 4);
        std::string text = atom(Kind::Text);
        for (size_t i = 1; i < operands; ++i)
            text += " . " + atom(m_random.percent(70) ? Kind::Text : Kind::Number);
        return text;
    }

    // Of seven equal cases, three compare two numbers; the rest test text against a literal, a
    // flag plain or negated, or text against NULL.
    std::string comparison()
    {
        static constexpr std::array<std::string_view, 6> operators = { " == ", " != ", " < ", " > ", " <= ", " >= " };
        switch (m_random.below(7)) {
        case 0:
        case 1:
        case 2:
            return atom(Kind::Number) + std::string(m_random.pick(operators)) + atom(Kind::Number);
        case 3:
            return atom(Kind::Text) + (m_random.percent(50) ? " == " : " != ") + string_literal();
        case 4:
            return atom(Kind::Flag);
        case 5:
            return "!" + atom(Kind::Flag);
        default:
            return atom(Kind::Text) + (m_random.percent(50) ? " === " : " !== ") + "NULL";
        }
    }

    // 30 percent of conditions join a second comparison, with && six times in ten and ||
    // otherwise.
    std::string condition()
    {
        std::string text = comparison();
        if (m_random.percent(30))
            text += (m_random.percent(60) ? " && " : " || ") + comparison();
        return text;
    }

    // Zero to five elements, all numbers or all strings; an empty [] is possible.
    std::string list_literal()
    {
        size_t count = m_random.between(0, 5);
        bool numbers = m_random.percent(60);
        std::string text = "[";
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                text += ", ";
            text += numbers ? number_literal() : string_literal();
        }
        return text + "]";
    }

    // Keys are attribute names, each at most once, so a repeated draw leaves fewer entries; the
    // first draw is never a repeat, so the literal is never empty.
    std::string dict_literal(bool with_locals)
    {
        size_t count = m_random.between(1, 5);
        std::string text = "[";
        std::vector<std::string> keys;
        for (size_t i = 0; i < count; ++i) {
            std::string key = attribute();
            if (std::find(keys.begin(), keys.end(), key) != keys.end())
                continue;
            keys.push_back(key);
            // No element ends in '[', so the text ends in '[' only before the first entry, which
            // takes no comma.
            if (!text.ends_with('['))
                text += ", ";
            // The key's kind decides the value, so 'items' maps to a list and 'options' to a
            // one-entry dictionary of a number.
            Kind kind = property_kind(key);
            std::string element;
            if (kind == Kind::List)
                element = list_literal();
            else if (kind == Kind::Dict)
                element = "['" + attribute() + "' => " + number_literal() + "]";
            else
                element = with_locals ? atom(kind) : initial_value(kind);
            text += "'" + key + "' => " + element;
        }
        return text + "]";
    }

    // Flags are a full condition half the time; lists, dictionaries and the rest are single atoms.
    std::string value(Kind kind)
    {
        switch (kind) {
        case Kind::Number:
            return number_expression();
        case Kind::Text:
            return text_expression();
        case Kind::Flag:
            return m_random.percent(50) ? condition() : atom(Kind::Flag);
        default:
            return atom(kind);
        }
    }

    // ---- statements ----

    void write_block(size_t depth, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            write_statement(depth);
    }

    // A roll of 0-99 picks a statement by threshold; when the helper has nothing to work with or
    // nesting is barred, the roll falls through to the next option whose threshold it is still
    // below. At depth 3 a roll of 47 skips the closure definition and tries closure_call; rolls of
    // 84-86 write a comment and then, like every roll reaching the end, an assignment.
    void write_statement(size_t depth)
    {
        size_t choice = m_random.below(100);
        bool nested = depth < k_max_depth;
        if (choice < 14)
            return assign_scalar();
        if (choice < 24 && call_statement())
            return;
        if (choice < 29 && property_assignment())
            return;
        if (choice < 35)
            return compound_assignment();
        if (choice < 41)
            return collection_literal();
        if (choice < 45 && collection_update())
            return;
        if (choice < 50 && nested)
            return closure_definition(depth);
        if (choice < 55 && closure_call())
            return;
        if (choice < 60 && new_instance())
            return;
        if (choice < 72 && nested)
            return if_chain(depth);
        if (choice < 79 && nested)
            return foreach_loop(depth);
        if (choice < 84 && nested)
            return while_loop(depth);
        if (choice < 87)
            comment();
        assign_scalar();
    }

    // The value is built before the variable is defined, so its expression cannot use the name
    // being assigned for the first time.
    void assign_scalar()
    {
        Kind kind = m_random.pick(std::array { Kind::Number, Kind::Number, Kind::Text, Kind::Text, Kind::Flag });
        std::string name = kind == Kind::Flag ? "is_" + std::string(m_random.pick(k_words)) : noun() + "_" + attribute();
        std::string text = value(kind);
        define_local(name, kind);
        line("$" + name + " = " + text + ";");
    }

    // Fails only when method_call finds no receiver or no usable method; 30 percent of calls drop
    // their result, the rest store it under the kind asked for.
    bool call_statement()
    {
        Kind kind = m_random.pick(std::array { Kind::Number, Kind::Text, Kind::Flag, Kind::List });
        auto text = method_call(kind);
        if (!text)
            return false;
        if (m_random.percent(30)) {
            line(*text + ";");
        } else {
            std::string name = noun() + "_" + attribute();
            define_local(name, kind);
            line("$" + name + " = " + *text + ";");
        }
        return true;
    }

    // Uses a property of $this when the current class has any, else one of an object local whose
    // class has properties; false when neither exists.
    bool property_assignment()
    {
        std::string target;
        Kind kind;
        if (m_self != SIZE_MAX && !m_classes[m_self].properties.empty()) {
            auto const& [name, property_kind] = m_random.pick(m_classes[m_self].properties);
            target = "$this->" + name;
            kind = property_kind;
        } else if (Local const* object = find_local(Kind::Object);
                   object && !m_classes[object->class_index].properties.empty()) {
            auto const& [name, property_kind] = m_random.pick(m_classes[object->class_index].properties);
            target = "$" + object->name + "->" + name;
            kind = property_kind;
        } else {
            return false;
        }
        std::string text = value(kind);
        // A value that is the target itself, as in $this->count = $this->count, is replaced by a
        // literal.
        if (text == target)
            text = initial_value(kind);
        line(target + " = " + text + ";");
        return true;
    }

    // Appends to a text local half the time one exists, else steps or updates a number local, else
    // falls back to a plain assignment.
    void compound_assignment()
    {
        if (Local const* text = find_local(Kind::Text); text && m_random.percent(50)) {
            line("$" + text->name + " .= " + text_expression() + ";");
        } else if (Local const* number = find_local(Kind::Number)) {
            static constexpr std::array<std::string_view, 5> operators = { "++", "--", " += ", " -= ", " *= " };
            std::string_view op = m_random.pick(operators);
            // Only ++ and -- are two characters long, and they take no operand.
            if (op.size() == 2)
                line("$" + number->name + std::string(op) + ";");
            else
                line("$" + number->name + std::string(op) + atom(Kind::Number) + ";");
        } else {
            assign_scalar();
        }
    }

    void collection_literal()
    {
        if (m_random.percent(50)) {
            std::string name = noun() + "_" + std::string(m_random.pick(std::array { "list", "ids", "rows", "parts" }));
            std::string text = list_literal();
            define_local(name, Kind::List);
            line("$" + name + " = " + text + ";");
        } else {
            std::string name = noun() + "_" + std::string(m_random.pick(std::array { "options", "data", "fields", "map" }));
            std::string text = dict_literal(true);
            define_local(name, Kind::Dict);
            line("$" + name + " = " + text + ";");
        }
    }

    bool collection_update()
    {
        if (Local const* dict = find_local(Kind::Dict); dict && m_random.percent(50)) {
            std::string key = attribute();
            // Text keys get a text value and every other key a number, by the kind property_kind
            // gives the key.
            line("$" + dict->name + "['" + key + "'] = " + atom(property_kind(key) == Kind::Text ? Kind::Text : Kind::Number) + ";");
            return true;
        }
        if (Local const* list = find_local(Kind::List)) {
            line("$" + list->name + "[] = " + atom(Kind::Number) + ";");
            return true;
        }
        return false;
    }

    // The body sees only the closure's parameters, a number then texts: the locals are set aside
    // while it is written and restored after, and the closure is defined only then, so its body
    // cannot call it.
    void closure_definition(size_t depth)
    {
        static constexpr std::array<std::string_view, 8> names = { "format", "score", "convert", "weigh", "label",
            "measure", "pick", "combine" };
        std::string name = std::string(m_random.pick(names)) + "_" + noun();
        size_t arity = m_random.between(1, 3);
        std::vector<Local> saved = std::move(m_locals);
        m_locals.clear();
        std::string head = "$" + name + " = function(";
        for (size_t i = 0; i < arity; ++i) {
            std::string parameter = std::string(m_random.pick(k_attributes)) + "_" + std::to_string(i);
            head += (i > 0 ? ", $" : "$") + parameter;
            m_locals.push_back({ parameter, i == 0 ? Kind::Number : Kind::Text });
        }
        line(head + ") {");
        ++m_indent;
        // Zero to two statements one level deeper, then the return.
        write_block(depth + 1, m_random.between(0, 2));
        line("return " + value(m_random.percent(50) ? Kind::Number : Kind::Text) + ";");
        --m_indent;
        line("};");
        m_locals = std::move(saved);
        define_local(name, Kind::Closure, 0, arity);
    }

    // Passes a number first and texts after, matching the kinds its parameters were given; the
    // result is recorded as text under one of ten reused names.
    bool closure_call()
    {
        Local const* closure = find_local(Kind::Closure);
        if (!closure)
            return false;
        std::string text = "$" + closure->name + "(";
        for (size_t i = 0; i < closure->arity; ++i)
            text += (i > 0 ? ", " : "") + atom(i == 0 ? Kind::Number : Kind::Text);
        text += ")";
        std::string name = "result_" + std::to_string(m_random.below(10));
        define_local(name, Kind::Text);
        line("$" + name + " = " + text + ";");
        return true;
    }

    bool new_instance()
    {
        // A class uses the classes written before it; the top level, all of them.
        size_t limit = m_self == SIZE_MAX ? m_classes.size() : m_self;
        // Zero inside the first class's methods, or at the top level when a small target left no
        // class written.
        if (limit == 0)
            return false;
        size_t class_index = m_random.below(limit);
        std::string name = std::string(m_random.pick(k_nouns)) + "_" + std::string(m_random.pick(k_roles));
        std::string text = "new " + m_classes[class_index].name + "(";
        // Zero to two constructor arguments, a text and then a number.
        size_t arguments = m_random.below(3);
        for (size_t i = 0; i < arguments; ++i)
            text += (i > 0 ? ", " : "") + atom(i == 0 ? Kind::Text : Kind::Number);
        // The object local keeps its class index, which method_call and property_assignment use to
        // find its members.
        define_local(name, Kind::Object, class_index);
        line("$" + name + " = " + text + ");");
        return true;
    }

    // The indent drops before each else or closing line so the braces line up with the if.
    void if_chain(size_t depth)
    {
        line("if (" + condition() + ") {");
        ++m_indent;
        write_block(depth + 1, m_random.between(1, 3));
        --m_indent;
        // Zero to two else-if branches, then an else half the time.
        size_t else_ifs = m_random.below(3);
        for (size_t i = 0; i < else_ifs; ++i) {
            line("} else if (" + condition() + ") {");
            ++m_indent;
            write_block(depth + 1, m_random.between(1, 3));
            --m_indent;
        }
        if (m_random.percent(50)) {
            line("} else {");
            ++m_indent;
            write_block(depth + 1, m_random.between(1, 2));
            --m_indent;
        }
        line("}");
    }

    void foreach_loop(size_t depth)
    {
        // Half the loops walk a dictionary with $key as text, the rest a list; the source is a
        // local 60 percent of the time, else a property of $this, else a fresh literal, and the
        // item counts as a number whatever the source holds.
        std::string source;
        bool keyed = m_random.percent(50);
        Kind collection = keyed ? Kind::Dict : Kind::List;
        if (Local const* local = find_local(collection); local && m_random.percent(60))
            source = "$" + local->name;
        else if (auto property = own_property(collection))
            source = *property;
        else
            source = keyed ? dict_literal(true) : list_literal();
        std::string item = noun();
        std::string head = "foreach (" + source + " as ";
        if (keyed) {
            head += "$key => $" + item;
            define_local("key", Kind::Text);
        } else {
            head += "$" + item;
        }
        define_local(item, Kind::Number);
        line(head + ") {");
        ++m_indent;
        write_block(depth + 1, m_random.between(1, 4));
        --m_indent;
        line("}");
    }

    // The counter starts at 0 and is incremented as the body's last line, so the loop moves toward
    // its bound.
    void while_loop(size_t depth)
    {
        std::string counter = std::string(m_random.pick(std::array { "i", "step", "round", "attempt", "n" }));
        line("$" + counter + " = 0;");
        define_local(counter, Kind::Number);
        std::string bound = m_random.percent(50) ? number_literal() : atom(Kind::Number);
        // A number atom may be the counter itself, which would give $i < $i; a literal replaces
        // it.
        if (bound == "$" + counter)
            bound = number_literal();
        std::string test = "$" + counter + " < " + bound;
        if (m_random.percent(25))
            test += " && " + comparison();
        line("while (" + test + ") {");
        ++m_indent;
        write_block(depth + 1, m_random.between(1, 3));
        line("$" + counter + (m_random.percent(50) ? "++;" : " += 1;"));
        --m_indent;
        line("}");
    }

    // ---- top level ----

    void write_top_level(size_t target)
    {
        // Top-level code has no $this and starts with no locals, so new_instance may pick any
        // class.
        m_self = SIZE_MAX;
        m_locals.clear();
        line("/* Wiring: make the services and run a pass over the data. */");
        // Up to eight objects come first, so later statements have objects to call methods on.
        size_t const services = std::min<size_t>(m_classes.size(), 8);
        for (size_t i = 0; i < services; ++i)
            new_instance();
        // Short statements at the end keep the overshoot small.
        constexpr size_t k_tail = 2048;
        // Full statements until within 2048 bytes of the target, then at k_max_depth, where no
        // blocks open, so each remaining statement is short and the last overshoots little.
        while (m_out.size() + k_tail < target)
            write_statement(1);
        while (m_out.size() < target)
            write_statement(k_max_depth);
    }

    // The single source of every choice; its sequence of draws decides the whole text.
    Random m_random;
    std::string m_out;
    size_t m_indent { 0 };
    // Class plans in the order written; a class's index is its position and its name's suffix.
    std::vector<ClassPlan> m_classes;
    size_t m_self { SIZE_MAX };  // the class whose method is being written
    // Variables in scope: reset for each method and for the top level, set aside while a closure
    // is written.
    std::vector<Local> m_locals;
};

}

// A fresh Writer on each call, so the same seed and target always give the same text.
std::string ScriptGenerator::generate(size_t target_bytes) const
{
    return Writer(m_seed).run(target_bytes);
}

}
