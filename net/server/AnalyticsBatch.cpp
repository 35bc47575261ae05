/*
 * Turns the body of an analytics request into a checked batch: Parse runs from the outside in,
 * first size and JSON syntax, then the top-level fields, then the events one by one, and stops at
 * the first fault with its reason in `error`. Events gather in a local list and reach the object
 * at the very end, so the accessors show either a whole batch or an empty one. IsEventName serves
 * as the character test for event names.
 */
#include "net/server/AnalyticsBatch.h"

#include <nlohmann/json.hpp>

#include "net/TextRules.h"

namespace net {
namespace {

bool IsEventName(const std::string& name) {
    if (name.empty() || name.size() > AnalyticsBatch::MaxEventNameBytes) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

bool AnalyticsBatch::Parse(std::string_view body, std::string& error) {
    using json = nlohmann::json;
    // Cleared before any check, so an object used for a second body does not keep the first one's
    // events when the second is refused.
    installId.clear();
    events.clear();
    if (body.size() > MaxBodyBytes) {
        error = "body over 65536 bytes";
        return false;
    }
    // The last argument turns exceptions off: a syntax error comes back as a discarded value,
    // which the next line tests.
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "body is not a JSON object";
        return false;
    }
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
        error = "version must be 1";
        return false;
    }
    auto install = doc.find("installId");
    if (install == doc.end() || !install->is_string() || install->get_ref<const std::string&>().empty() ||
        install->get_ref<const std::string&>().size() > MaxInstallIdBytes ||
        !TextRules::IsCleanName(install->get_ref<const std::string&>(), MaxInstallIdBytes)) {
        error = "installId must be 1 to 64 characters";
        return false;
    }
    auto list = doc.find("events");
    if (list == doc.end() || !list->is_array()) {
        error = "events must be an array";
        return false;
    }
    if (list->size() > MaxEvents) {
        error = "more than 200 events";
        return false;
    }
    std::vector<Event> parsed;
    parsed.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& e = (*list)[i];
        std::string where = "event " + std::to_string(i) + ": ";
        if (!e.is_object()) {
            error = where + "not an object";
            return false;
        }
        auto name = e.find("event");
        if (name == e.end() || !name->is_string() || !IsEventName(name->get_ref<const std::string&>())) {
            error = where + "event must be 1 to 64 characters of A-Z a-z 0-9 _";
            return false;
        }
        auto ts = e.find("ts");
        // JSON integers that are not negative are held as unsigned, so they are bounded before the
        // signed read below: 2^62 passes and 2^62 + 1 is refused. Negative times are let through.
        if (ts == e.end() || !ts->is_number_integer() || (ts->is_number_unsigned() && ts->get<std::uint64_t>() > (1ull << 62))) {
            error = where + "ts must be an integer (milliseconds since the epoch)";
            return false;
        }
        Event event;
        event.name = name->get<std::string>();
        event.ts = ts->get<std::int64_t>();
        auto params = e.find("params");
        if (params == e.end()) {
            event.paramsJson = "{}";
        } else {
            if (!params->is_object()) {
                error = where + "params must be an object";
                return false;
            }
            if (params->size() > MaxParams) {
                error = where + "more than 32 params";
                return false;
            }
            for (auto p = params->begin(); p != params->end(); ++p) {
                if (p.key().size() > MaxParamKeyBytes) {
                    error = where + "a param key is longer than 64 bytes";
                    return false;
                }
                if (!p.value().is_string()) {
                    error = where + "param '" + p.key() + "' must be text";
                    return false;
                }
                if (p.value().get_ref<const std::string&>().size() > MaxParamValueBytes) {
                    error = where + "param '" + p.key() + "' is longer than 256 bytes";
                    return false;
                }
            }
            // Compact text, since an indent of -1 puts in no line breaks. With `replace`, bytes
            // that are not UTF-8 become a replacement character, where the default handler would
            // throw.
            event.paramsJson = params->dump(-1, ' ', false, json::error_handler_t::replace);
        }
        parsed.push_back(std::move(event));
    }
    installId = install->get<std::string>();
    events = std::move(parsed);
    return true;
}

}  // namespace net
