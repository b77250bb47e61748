/*
 * Maps the short attribute names scripts use to full "kMDItem" attribute names and answers a
 * script's request for an item's attributes as a dictionary. Values are converted for scripts:
 * dates become UTC text, text lists become arrays, and the item's path is given in precomposed
 * form when that form names the same file. The last-used date comes from the recently-used list at
 * the time of the request, not from the item. `PHPMetadataItem` is the script object whose
 * "get_values" serves such requests, and `MetadataHostItem` carries the same item where a host
 * item is wanted.
 */
#include "services/MetadataItem.h"

#include "interpreter/Interpretation.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/search/FileAttributes.h"
#include "services/search/PathText.h"

#include <unicode/normalizer2.h>

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <unordered_map>

namespace zentu {

namespace {

// The names scripts may ask for, in table order. Each stands for the
// attribute "kMDItem" + name, except the nine below.
constexpr char const* k_table[] = {
    "Audiences", "AudioBitRate", "AudioChannelCount", "AudioEncodingApplication", "AudioSampleRate",
    "AudioTrackNumber", "AuthorAddresses", "AuthorEmailAddresses", "Authors", "AcquisitionMake", "Album", "Altitude",
    "Aperture", "AppleLoopDescriptors", "AppleLoopsKeyFilterType", "AppleLoopsLoopMode", "AppleLoopsRootKey",
    "ApplicationCategories", "AttributeChangeDate", "FSName", "DisplayName", "URL", "Path", "FSSize",
    "FSCreationDate", "FSContentChangeDate", "BitsPerSample", "CFBundleIdentifier", "CameraOwner", "City", "Codecs",
    "ColorSpace", "Comment", "Composer", "Keywords", "CreationDate", "ContentModificationDate", "ContentType",
    "ContentTypeTree", "Contributors", "Copyright", "Country", "Coverage", "Creator", "DateAdded", "DeliveryType",
    "Description", "Director", "DownloadedDate", "DueDate", "DurationSeconds", "EXIFGPSVersion", "EXIFVersion",
    "Editors", "EmailAdresses", "EncodingApplications", "ExecutableArchitectures", "ExecutablePlatform",
    "ExposureMode", "ExposureProgram", "TimeSeconds", "ExposureTimeString", "FNumber", "FinderComment", "FlashOnOff",
    "FocalLength35mm", "FocalLength", "Fonts", "GPSAreaInformation", "GPSDOP", "GPSDateStamp", "GPSDestBearing",
    "GPSDestDistance", "GPSDestLatitude", "GPSDestLongitude", "GPSDifferental", "GPSMapDatum", "GPSMeasureMode",
    "GPSProcessingMethod", "GPSStatus", "GPSTrack", "Genre", "HasAlphaChannel", "Headline", "ISOSpeed",
    "ItemIdentifier", "ImageDirection", "Information", "InstantMessageAddresses", "ItemInstructions",
    "IsApplicationManaged", "IsGeneralMIDISequence", "IsLikelyJunk", "KeySignature", "Kind", "Languages",
    "LastUsedDate", "ItemLatitude", "LayerNames", "LensModel", "Longitude", "Lyricist", "MaxAperture", "MediaTypes",
    "MeteringMode", "MusicalGenre", "MusicalInstrumentCategory", "MusicalInstrumentName", "NamedLocation",
    "NumberOfPages", "Organizations", "Orientation", "OriginalFormat", "OriginalSource", "PageHeight", "PageWidth",
    "Participants", "Performers", "PhoneNumbers", "PixelCount", "PixelHeight", "PixelWidth", "Producer", "Profile",
    "Projects", "Publishers", "RecipientAddresses", "RecipientEmailAddresses", "Recipients", "RecordingDate",
    "RecordingYear", "RedEyeOnOff", "ResolutionHeightDPI", "ResolutionWidthDPI", "Rights", "SecurityMethod", "Speed",
    "StarRating", "StateOrProvinc", "Streamable", "Subject", "Tempo", "Theme", "TimeSignature", "Timestamp", "Title",
    "TotalBitRate", "Version", "VideoBitRate", "WhereFroms", "WhiteBalance",
};
// The lookup table is built from this list, so a name added here without updating the count fails
// to compile.
static_assert(std::size(k_table) == 151);

// Short name to the attribute suffix it stands for; the short name stays the key scripts use, so
// "Keywords" is looked up as "Keywords" and yields "kMDItemContactKeywords".
constexpr std::pair<char const*, char const*> k_exceptions[] = {
    { "Keywords", "ContactKeywords" },
    { "CreationDate", "ContentCreationDate" },
    { "EmailAdresses", "EmailAddresses" },
    { "TimeSeconds", "ExposureTimeSeconds" },
    { "ItemIdentifier", "Identifier" },
    { "ItemInstructions", "Instructions" },
    { "ItemLatitude", "Latitude" },
    { "Profile", "ProfileName" },
    { "StateOrProvinc", "StateOrProvince" },
};

// Widens each byte to one UTF-16 unit, which keeps only ASCII text intact; every name in both
// tables and every formatted date is ASCII.
Text ascii(std::string_view text) { return Text(text.begin(), text.end()); }

std::unordered_map<Text, Text> const& attribute_table()
{
    // Built once on first use and never freed, so the reference returned stays valid for the whole
    // process.
    static auto const* table = [] {
        auto* made = new std::unordered_map<Text, Text>();
        for (char const* name : k_table) {
            std::string attribute = name;
            // Each name is checked against all nine exceptions; a name with no exception keeps
            // itself as the suffix, so "Title" yields "kMDItemTitle".
            for (auto const& [short_name, full] : k_exceptions) {
                if (attribute == short_name)
                    attribute = full;
            }
            made->emplace(ascii(name), ascii("kMDItem" + attribute));
        }
        return made;
    }();
    return *table;
}

Text nfc(Text const& text)
{
    UErrorCode status = U_ZERO_ERROR;
    auto const* normalizer = icu::Normalizer2::getNFCInstance(status);
    // Any ICU failure returns the input unchanged rather than an empty text.
    if (U_FAILURE(status))
        return text;
    // A read-only alias of the text's own UTF-16 buffer, with no terminator assumed, so the length
    // passed bounds the read.
    icu::UnicodeString source(false, reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
    icu::UnicodeString composed = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return text;
    return Text(reinterpret_cast<char16_t const*>(composed.getBuffer()), size_t(composed.length()));
}

// The path in its precomposed form, where that form names the same file (a
// file system that folds the forms); otherwise as the file system spells
// it, since a precomposed spelling of a decomposed name names no file here.
Text composed_path(Text const& path)
{
    Text composed = nfc(path);
    if (composed == path)
        return composed;
    struct stat as_stored;
    struct stat as_composed;
    // Both spellings must stat and resolve to the same device and inode; if either stat fails the
    // file system's own spelling is kept.
    if (::stat(path_bytes(path).c_str(), &as_stored) == 0 && ::stat(path_bytes(composed).c_str(), &as_composed) == 0
        && as_stored.st_dev == as_composed.st_dev && as_stored.st_ino == as_composed.st_ino)
        return composed;
    return path;
}

Value script_value(AttributeValue const& value)
{
    switch (value.kind()) {
    case AttributeValue::Kind::Text:
        return Value::string(value.as_text());
    case AttributeValue::Kind::Date:
        return Value::string(metadata_date_text(value.as_number()));
    case AttributeValue::Kind::TextList: {
        auto array = ScriptObject::make_array();
        for (auto const& text : value.as_texts())
            array->push(Value::string(text));
        return array.value();
    }
    // Every kind other than text, date and text list is handed to scripts as a number.
    default:
        return Value::number(value.as_number());
    }
}

}

std::optional<Text> metadata_attribute_for(TextView name)
{
    Text stripped(name);
    static constexpr TextView prefix = u"kMDItem";
    // Removes every occurrence of the prefix, wherever it stands, so "kMDItemTitle" and "Title"
    // both look up "Title"; a name the table lacks gives nothing.
    for (size_t at; (at = stripped.find(prefix)) != Text::npos;)
        stripped.erase(at, prefix.size());
    auto const& table = attribute_table();
    auto it = table.find(stripped);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

Text metadata_date_text(double seconds_since_1970)
{
    // Fractions of a second are floored, so 12.9 and 12.0 give the same text, and a negative
    // fraction rounds down to the earlier second.
    time_t seconds = time_t(std::floor(seconds_since_1970));
    tm parts {};
    // Broken down in UTC, matching the fixed "+0000" the format writes.
    gmtime_r(&seconds, &parts);
    char buffer[48];
    strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return ascii(buffer);
}

Value metadata_values(ItemRef const& item, Value const& names)
{
    std::vector<Text> attributes;
    // Names that are not a list ask for nothing, giving an empty dictionary for an existing item;
    // entries that are not strings or not in the table are skipped.
    if (names.is_list()) {
        for (auto const& name : names.as_list().items()) {
            if (!name.is_string())
                continue;
            if (auto attribute = metadata_attribute_for(name.as_string()))
                attributes.push_back(std::move(*attribute));
        }
    }
    // Checked after the names are read; a missing item answers with the null text, not an empty
    // dictionary.
    if (!item)
        return null_text();
    auto dictionary = ScriptObject::make();
    for (auto const& attribute : attributes) {
        // The recently-used list changes without the file changing: asked
        // for by name, the date is read from the list as it is now.
        if (attribute == u"kMDItemLastUsedDate") {
            if (auto used = last_used_date(item->path()))
                dictionary->set_dictionary_value(Value::string(attribute), Value::string(metadata_date_text(*used)));
            // The attribute stored on the item is never used for this name; when the list has no
            // date for the path, the key is left out.
            continue;
        }
        auto const* value = item->attribute(attribute);
        // Attributes the item lacks are left out of the dictionary rather than given as null.
        if (!value)
            continue;
        // Only the path is normalized; every other value goes through script_value.
        Value converted = attribute == u"kMDItemPath" ? Value::string(composed_path(value->as_text())) : script_value(*value);
        dictionary->set_dictionary_value(Value::string(attribute), std::move(converted));
    }
    return dictionary.value();
}

Value MetadataHostItem::make(Interpretation& interpretation, ItemRef item)
{
    return Value::heap(new MetadataHostItem(interpretation, std::move(item)));
}

Value MetadataHostItem::make_script_object() const { return PHPMetadataItem::make(m_interpretation, m_item).value(); }

bool MetadataHostItem::same_item(WrappedHostItem const& other) const
{
    // Any other kind of wrapped host item is never the same item, even if it holds the same
    // record.
    auto const* metadata = dynamic_cast<MetadataHostItem const*>(&other);
    return metadata && metadata->m_item == m_item;
}

Ref<PHPMetadataItem> PHPMetadataItem::make(Interpretation& interpretation, ItemRef item)
{
    Ref<PHPMetadataItem> object(new PHPMetadataItem(interpretation));
    object->item = std::move(item);
    PHPMetadataItem* self = object.get();
    register_native_functions(*object, {
        { u"get_values", [self](Value const& parameter_values, ScriptFunction&) {
             // The first argument is put into its JSON form, so a script's array arrives as the
             // list metadata_values reads.
             Value names = interpreter_to_json(parse_input_variable(argument(call_arguments(parameter_values), 0)));
             return metadata_values(self->item, names);
         } },
    });
    // The object and its function hold each other; the run's end parts them.
    interpretation.record_made(object.get());
    return object;
}

Value PHPMetadataItem::wrapped_host_item() const
{
    // Without an item there is nothing to wrap, and the null text stands in for it.
    if (!item)
        return null_text();
    return MetadataHostItem::make(m_interpretation, item);
}

}
