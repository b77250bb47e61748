/*
 * Reads what GStreamer's discoverer and TagLib can tell about an audio, video or image file and
 * returns it as a list of attribute values. extract_media initialises both libraries once and runs
 * read_streams for stream facts and container tags. For audiovisual content only, it then runs
 * read_tags, whose values replace the earlier ones wherever both have an attribute. Collected
 * holds the values found so far and replaces an attribute's value in place when it is set again,
 * while a few readers merge into an existing list instead. Each thread keeps its own discoverer,
 * and every call analyses the file synchronously.
 */
#include "services/search/MediaExtractor.h"

#include "support/GObjectRef.h"

#include <glib/gstdio.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>
#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace zentu {

namespace {

// A damaged file is an ordinary thing to meet in a user's folders; the tag
// reader's complaints about one are not worth a log line.
class QuietTagDebug final : public TagLib::DebugListener {
public:
    void printMessage(TagLib::String const&) override { }
};

// Called by each extraction. call_once runs the body just once per process, and the listener is
// static so the pointer handed to TagLib stays valid for the rest of the run.
void initialise_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        static QuietTagDebug quiet;
        TagLib::setDebugListener(&quiet);
    });
}

// How long one file may take to analyse before it is given up.
constexpr GstClockTime k_discover_timeout = 10 * GST_SECOND;

// One discoverer per thread, made on first use and kept until the thread ends, so threads never
// share one.
GstDiscoverer* thread_discoverer()
{
    thread_local GObjectRef<GstDiscoverer> discoverer;
    if (!discoverer)
        discoverer = GObjectRef<GstDiscoverer>::adopt(gst_discoverer_new(k_discover_timeout, nullptr));
    return discoverer.get();
}

// A null string gives empty text.
Text text_of(char const* utf8)
{
    Text text;
    utf8_to_utf16(utf8 ? utf8 : "", text);
    return text;
}

// to8Bit(true) yields UTF-8, which text_of turns into UTF-16.
Text text_of(TagLib::String const& string) { return text_of(string.to8Bit(true).c_str()); }

// An attribute list with at most one value per attribute, kept in the order each attribute was
// first set; every operation scans it linearly.
class Collected {
public:
    // Setting an attribute again replaces its value where it stands, so the last reader to set it
    // wins.
    void set(Attribute attribute, AttributeValue value)
    {
        for (auto& [known, existing] : m_values) {
            if (known == attribute) {
                existing = std::move(value);
                return;
            }
        }
        m_values.emplace_back(attribute, std::move(value));
    }
    bool has(Attribute attribute) const
    {
        for (auto const& [known, value] : m_values) {
            if (known == attribute)
                return true;
        }
        return false;
    }
    // Zero and negative numbers leave the attribute unset, so an unknown width or rate of 0 never
    // becomes a value.
    void set_positive(Attribute attribute, double number)
    {
        if (number > 0)
            set(attribute, AttributeValue::number(number));
    }
    // Returns the current list so a caller can extend it. An attribute holding something other
    // than a text list gives an empty list, and the caller's next set replaces that value.
    std::vector<Text> texts(Attribute attribute) const
    {
        for (auto const& [known, value] : m_values) {
            if (known == attribute && value.kind() == AttributeValue::Kind::TextList)
                return value.as_texts();
        }
        return {};
    }
    MediaAttributes take() { return std::move(m_values); }

private:
    MediaAttributes m_values;
};

// Keeps first-seen order, and skips empty texts and texts already present.
void add_unique(std::vector<Text>& list, Text text)
{
    if (text.empty())
        return;
    for (auto const& existing : list) {
        if (existing == text)
            return;
    }
    list.push_back(std::move(text));
}

// Tags that name the same thing as an attribute, each read the same way.
enum class TagShape { Text, List, Number, Rating, Flag };

struct TagAttribute {
    char const* tag;
    Attribute attribute;
    TagShape shape;
};

// Two rows may feed one attribute. List rows merge both tags' values, while Text rows keep the
// first row that yields a value, so the sublocation is preferred over the location name.
constexpr TagAttribute k_more_tags[] = {
    { GST_TAG_DESCRIPTION, Attribute::Description, TagShape::Text },
    { GST_TAG_LANGUAGE_CODE, Attribute::Languages, TagShape::List },
    { GST_TAG_PUBLISHER, Attribute::Publishers, TagShape::List },
    { GST_TAG_LICENSE, Attribute::Rights, TagShape::Text },
    { GST_TAG_USER_RATING, Attribute::StarRating, TagShape::Rating },
    { GST_TAG_ENCODER, Attribute::EncodingApplications, TagShape::List },
    { GST_TAG_APPLICATION_NAME, Attribute::EncodingApplications, TagShape::List },
    { GST_TAG_ORGANIZATION, Attribute::Organizations, TagShape::List },
    { GST_TAG_VERSION, Attribute::Version, TagShape::Text },
    { GST_TAG_PERFORMER, Attribute::Performers, TagShape::List },
    { GST_TAG_BEATS_PER_MINUTE, Attribute::Tempo, TagShape::Number },
    { GST_TAG_DEVICE_MANUFACTURER, Attribute::AcquisitionMake, TagShape::Text },
    { GST_TAG_GEO_LOCATION_LATITUDE, Attribute::Latitude, TagShape::Number },
    { GST_TAG_GEO_LOCATION_LONGITUDE, Attribute::Longitude, TagShape::Number },
    { GST_TAG_GEO_LOCATION_ELEVATION, Attribute::Altitude, TagShape::Number },
    { GST_TAG_GEO_LOCATION_CITY, Attribute::City, TagShape::Text },
    { GST_TAG_GEO_LOCATION_COUNTRY, Attribute::Country, TagShape::Text },
    { GST_TAG_GEO_LOCATION_SUBLOCATION, Attribute::NamedLocation, TagShape::Text },
    { GST_TAG_GEO_LOCATION_NAME, Attribute::NamedLocation, TagShape::Text },
    { GST_TAG_GEO_LOCATION_MOVEMENT_SPEED, Attribute::Speed, TagShape::Number },
    { GST_TAG_GEO_LOCATION_MOVEMENT_DIRECTION, Attribute::GPSTrack, TagShape::Number },
    { GST_TAG_GEO_LOCATION_CAPTURE_DIRECTION, Attribute::ImageDirection, TagShape::Number },
    { GST_TAG_CAPTURING_FOCAL_RATIO, Attribute::FNumber, TagShape::Number },
    { GST_TAG_CAPTURING_FOCAL_LENGTH, Attribute::FocalLength, TagShape::Number },
    { GST_TAG_CAPTURING_FOCAL_LENGTH_35_MM, Attribute::FocalLength35mm, TagShape::Number },
    { GST_TAG_CAPTURING_ISO_SPEED, Attribute::ISOSpeed, TagShape::Number },
    { GST_TAG_CAPTURING_FLASH_FIRED, Attribute::FlashOnOff, TagShape::Flag },
    { GST_TAG_CAPTURING_EXPOSURE_MODE, Attribute::ExposureMode, TagShape::Text },
    { GST_TAG_CAPTURING_EXPOSURE_PROGRAM, Attribute::ExposureProgram, TagShape::Text },
    { GST_TAG_CAPTURING_METERING_MODE, Attribute::MeteringMode, TagShape::Text },
    { GST_TAG_CAPTURING_WHITE_BALANCE, Attribute::WhiteBalance, TagShape::Text },
    { GST_TAG_IMAGE_HORIZONTAL_PPI, Attribute::ResolutionWidthDPI, TagShape::Number },
    { GST_TAG_IMAGE_VERTICAL_PPI, Attribute::ResolutionHeightDPI, TagShape::Number },
};

// A tag's value as a number, whatever numeric type the tag has.
std::optional<double> tag_number(GstTagList const* tags, char const* tag)
{
    // Only the first value of a tag is read.
    GValue const* value = gst_tag_list_get_value_index(tags, tag, 0);
    if (!value)
        return std::nullopt;
    if (G_VALUE_HOLDS_DOUBLE(value))
        return g_value_get_double(value);
    if (G_VALUE_HOLDS_UINT(value))
        return g_value_get_uint(value);
    if (G_VALUE_HOLDS_INT(value))
        return g_value_get_int(value);
    if (G_VALUE_HOLDS_BOOLEAN(value))
        return g_value_get_boolean(value) ? 1 : 0;
    // A zero denominator gives no number rather than a division by zero.
    if (GST_VALUE_HOLDS_FRACTION(value) && gst_value_get_fraction_denominator(value) != 0)
        return double(gst_value_get_fraction_numerator(value)) / gst_value_get_fraction_denominator(value);
    return std::nullopt;
}

void read_more_tags(GstTagList const* tags, Collected& found)
{
    for (auto const& known : k_more_tags) {
        switch (known.shape) {
        case TagShape::Text: {
            gchar* value = nullptr;
            // Skips an attribute already set by an earlier row, so the first tag that has a
            // nonempty value wins.
            if (!found.has(known.attribute) && gst_tag_list_get_string(tags, known.tag, &value) && value && *value)
                found.set(known.attribute, AttributeValue::text(text_of(value)));
            g_free(value);
            break;
        }
        case TagShape::List: {
            // Starts from the values already held, so two tags for one attribute, such as encoder
            // and application name, end up in one list without repeats.
            std::vector<Text> texts = found.texts(known.attribute);
            for (guint i = 0, count = gst_tag_list_get_tag_size(tags, known.tag); i < count; ++i) {
                gchar* value = nullptr;
                if (gst_tag_list_get_string_index(tags, known.tag, i, &value) && value)
                    add_unique(texts, text_of(value));
                g_free(value);
            }
            if (!texts.empty())
                found.set(known.attribute, AttributeValue::texts(std::move(texts)));
            break;
        }
        case TagShape::Number:
            // Infinite and NaN values are dropped.
            if (auto number = tag_number(tags, known.tag); number && std::isfinite(*number))
                found.set(known.attribute, AttributeValue::number(*number));
            break;
        // std::round rounds halves away from zero: 50 gives 2.5 and so 3 stars, 90 gives 5, and
        // anything outside 0 to 100 is ignored.
        case TagShape::Rating:
            // 0 to 100 in the tag; 0 to 5 stars here.
            if (auto number = tag_number(tags, known.tag); number && *number >= 0 && *number <= 100)
                found.set(known.attribute, AttributeValue::number(std::round(*number / 20)));
            break;
        case TagShape::Flag:
            // Any nonzero number counts as true.
            if (auto number = tag_number(tags, known.tag))
                found.set(known.attribute, AttributeValue::boolean(*number != 0));
            break;
        }
    }
    // The exposure time as a number of seconds and as the camera shows it.
    if (GValue const* shutter = gst_tag_list_get_value_index(tags, GST_TAG_CAPTURING_SHUTTER_SPEED, 0);
        shutter && GST_VALUE_HOLDS_FRACTION(shutter) && gst_value_get_fraction_denominator(shutter) > 0) {
        // The denominator is already known to be positive, so the division is defined; 1/250 gives
        // 0.004 seconds.
        int numerator = gst_value_get_fraction_numerator(shutter);
        int denominator = gst_value_get_fraction_denominator(shutter);
        found.set(Attribute::ExposureTimeSeconds, AttributeValue::number(double(numerator) / denominator));
        // "1/250" for a fraction of a second, "2" or "0.5" otherwise.
        char shown[48];
        // A numerator of 1 keeps the fraction, so 1/2 shows as "1/2"; any other fraction shows its
        // quotient with %g, so 2/1 gives "2" and 5/10 gives "0.5".
        if (numerator == 1 && denominator > 1)
            std::snprintf(shown, sizeof shown, "1/%d", denominator);
        else
            std::snprintf(shown, sizeof shown, "%g", double(numerator) / denominator);
        found.set(Attribute::ExposureTimeString, AttributeValue::text(text_of(shown)));
    }
    // The day of the recording: a full date and time, or the date alone.
    GstDateTime* when = nullptr;
    // Only a value with a day becomes a date. A value with just a year or month is left to the
    // plain date tag below.
    if (gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &when) && when) {
        if (gst_date_time_has_day(when)) {
            if (GDateTime* utc = gst_date_time_to_g_date_time(when)) {
                found.set(Attribute::RecordingDate, AttributeValue::date(double(g_date_time_to_unix(utc))));
                g_date_time_unref(utc);
            }
        }
        gst_date_time_unref(when);
    }
    GDate* day = nullptr;
    // The plain date tag is used only when no full date and time gave a RecordingDate, and it
    // becomes midnight UTC of that day.
    if (!found.has(Attribute::RecordingDate) && gst_tag_list_get_date(tags, GST_TAG_DATE, &day) && day) {
        if (g_date_valid(day)) {
            GDateTime* midnight = g_date_time_new_utc(g_date_get_year(day), g_date_get_month(day), g_date_get_day(day), 0, 0, 0);
            if (midnight) {
                found.set(Attribute::RecordingDate, AttributeValue::date(double(g_date_time_to_unix(midnight))));
                g_date_time_unref(midnight);
            }
        }
        g_date_free(day);
    }
}

void read_streams(std::string const& path, Collected& found)
{
    // Fails for a relative path, which then yields nothing.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    // Blocks until analysis finishes or the discoverer's timeout passes.
    GstDiscovererInfo* info = gst_discoverer_discover_uri(thread_discoverer(), uri, nullptr);
    g_free(uri);
    if (!info)
        return;
    auto result = gst_discoverer_info_get_result(info);
    // Missing plugins still leave stream details to read, so that result is kept; any other
    // failure yields nothing from this function.
    if (result != GST_DISCOVERER_OK && result != GST_DISCOVERER_MISSING_PLUGINS) {
        gst_discoverer_info_unref(info);
        return;
    }

    std::vector<Text> codecs;
    std::vector<Text> media_types;
    bool is_still_image = false;
    GList* videos = gst_discoverer_info_get_video_streams(info);
    // Only the first video stream gives dimensions and a bit rate; 1920 by 1080 gives a pixel
    // count of 2073600.
    if (videos) {
        auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
        double width = gst_discoverer_video_info_get_width(video);
        double height = gst_discoverer_video_info_get_height(video);
        found.set_positive(Attribute::PixelWidth, width);
        found.set_positive(Attribute::PixelHeight, height);
        found.set_positive(Attribute::PixelCount, width * height);
        // A still image has a video stream too, but for it no video bit rate, codec list, "Video"
        // type or duration is recorded.
        is_still_image = gst_discoverer_video_info_is_image(video);
        if (!is_still_image) {
            found.set_positive(Attribute::VideoBitRate, gst_discoverer_video_info_get_bitrate(video));
            add_unique(media_types, u"Video");
        }
    }
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    if (audios) {
        auto* audio = GST_DISCOVERER_AUDIO_INFO(audios->data);
        found.set_positive(Attribute::AudioChannelCount, gst_discoverer_audio_info_get_channels(audio));
        found.set_positive(Attribute::AudioSampleRate, gst_discoverer_audio_info_get_sample_rate(audio));
        found.set_positive(Attribute::AudioBitRate, gst_discoverer_audio_info_get_bitrate(audio));
        found.set_positive(Attribute::BitsPerSample, gst_discoverer_audio_info_get_depth(audio));
        add_unique(media_types, u"Sound");
    }
    // Codecs come from every video and audio stream, each description listed once.
    if (!is_still_image) {
        for (GList* lists[] = { videos, audios }; GList* list : lists) {
            for (GList* entry = list; entry; entry = entry->next) {
                GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(entry->data));
                if (!caps)
                    continue;
                gchar* description = gst_pb_utils_get_codec_description(caps);
                add_unique(codecs, text_of(description));
                g_free(description);
                gst_caps_unref(caps);
            }
        }
    }
    if (!codecs.empty())
        found.set(Attribute::Codecs, AttributeValue::texts(std::move(codecs)));
    if (!media_types.empty())
        found.set(Attribute::MediaTypes, AttributeValue::texts(std::move(media_types)));

    GstClockTime duration = gst_discoverer_info_get_duration(info);
    // Total bit rate comes from the file size and the duration: 90000000 bytes over 600 seconds
    // gives 1200000 bits per second.
    if (!is_still_image && GST_CLOCK_TIME_IS_VALID(duration) && duration > 0) {
        double seconds = double(duration) / GST_SECOND;
        found.set(Attribute::DurationSeconds, AttributeValue::number(seconds));
        GStatBuf info;
        if (g_stat(path.c_str(), &info) == 0 && info.st_size > 0)
            found.set(Attribute::TotalBitRate, AttributeValue::number(std::round(double(info.st_size) * 8 / seconds)));
    }

    // Container tags: what the tag reader below does not cover (Matroska,
    // recording times). The tag reader's values win where both have one.
    if (auto const* tags = gst_discoverer_info_get_tags(info)) {
        // Each container text tag overwrites any earlier value, and read_tags later overwrites
        // these in turn.
        auto text_tag = [&](char const* tag, Attribute attribute) {
            gchar* value = nullptr;
            if (gst_tag_list_get_string(tags, tag, &value) && value && *value)
                found.set(attribute, AttributeValue::text(text_of(value)));
            g_free(value);
        };
        text_tag(GST_TAG_TITLE, Attribute::Title);
        text_tag(GST_TAG_ALBUM, Attribute::Album);
        text_tag(GST_TAG_COMPOSER, Attribute::Composer);
        text_tag(GST_TAG_COMMENT, Attribute::Comment);
        text_tag(GST_TAG_COPYRIGHT, Attribute::Copyright);
        // The container gives one artist, stored as a one-item list.
        gchar* artist = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_ARTIST, &artist) && artist && *artist)
            found.set(Attribute::Authors, AttributeValue::texts({ text_of(artist) }));
        g_free(artist);
        gchar* genre = nullptr;
        // MusicalGenre is chosen only when the sole media type is Sound, that is, audio with no
        // moving picture.
        if (gst_tag_list_get_string(tags, GST_TAG_GENRE, &genre) && genre && *genre)
            found.set(media_types.size() == 1 && media_types[0] == u"Sound" ? Attribute::MusicalGenre : Attribute::Genre,
                AttributeValue::text(text_of(genre)));
        g_free(genre);
        GstDateTime* when = nullptr;
        if (gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &when) && when) {
            if (gst_date_time_has_year(when))
                found.set(Attribute::RecordingYear, AttributeValue::number(gst_date_time_get_year(when)));
            // A time of day is required before the value becomes ContentCreationDate, which
            // IndexedItem prefers to the file's birth time.
            if (gst_date_time_has_time(when)) {
                GDateTime* utc = gst_date_time_to_g_date_time(when);
                if (utc) {
                    found.set(Attribute::ContentCreationDate, AttributeValue::date(double(g_date_time_to_unix(utc))));
                    g_date_time_unref(utc);
                }
            }
            gst_date_time_unref(when);
        }
        guint track = 0;
        // Zero means no track and is skipped.
        if (gst_tag_list_get_uint(tags, GST_TAG_TRACK_NUMBER, &track) && track > 0)
            found.set(Attribute::AudioTrackNumber, AttributeValue::number(track));
        read_more_tags(tags, found);
    }
    // Stream language codes fill in only when no tag named a language. A stream with no language
    // gives empty text, which add_unique skips.
    if (!found.has(Attribute::Languages)) {
        std::vector<Text> languages;
        for (GList* entry = audios; entry; entry = entry->next)
            add_unique(languages, text_of(gst_discoverer_audio_info_get_language(GST_DISCOVERER_AUDIO_INFO(entry->data))));
        if (!languages.empty())
            found.set(Attribute::Languages, AttributeValue::texts(std::move(languages)));
    }
    // Orientation is 1 for portrait and 0 for landscape after any rotation: 1920 by 1080 tagged
    // "rotate-90" is not taller than wide but is turned, so it gives 1.
    if (videos) {
        // Upright or on its side, once a rotation tag has turned it.
        auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
        unsigned width = gst_discoverer_video_info_get_width(video);
        unsigned height = gst_discoverer_video_info_get_height(video);
        gchar* rotation = nullptr;
        auto const* tags = gst_discoverer_info_get_tags(info);
        // Any orientation text containing "90" or "270" counts as a quarter turn.
        bool turned = tags && gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &rotation) && rotation
            && (std::string_view(rotation).find("90") != std::string_view::npos
                || std::string_view(rotation).find("270") != std::string_view::npos);
        g_free(rotation);
        if (width > 0 && height > 0)
            found.set(Attribute::Orientation, AttributeValue::number((height > width) != turned ? 1 : 0));
        // ColorSpace is the colorimetry field of the first caps structure, when that field is
        // present.
        if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video))) {
            if (gst_caps_get_size(caps) > 0) {
                if (char const* colorimetry = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry"))
                    found.set(Attribute::ColorSpace, AttributeValue::text(text_of(colorimetry)));
            }
            gst_caps_unref(caps);
        }
    }
    // The stream lists and the info are released only here, so every step above may still use
    // them.
    gst_discoverer_stream_info_list_free(videos);
    gst_discoverer_stream_info_list_free(audios);
    gst_discoverer_info_unref(info);
}

void read_tags(std::string const& path, bool is_audio, Collected& found)
{
    // false: only tags are read, not audio properties.
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.file())
        return;
    TagLib::PropertyMap properties = file.file()->properties();
    // first gives a key's first value or empty text; all gives every distinct nonempty value.
    auto first = [&](char const* key) -> Text {
        auto it = properties.find(key);
        if (it == properties.end() || it->second.isEmpty())
            return {};
        return text_of(it->second.front());
    };
    auto all = [&](char const* key) {
        std::vector<Text> texts;
        auto it = properties.find(key);
        if (it != properties.end()) {
            for (auto const& value : it->second)
                add_unique(texts, text_of(value));
        }
        return texts;
    };
    // Empty texts never replace a value from the container.
    auto set_text = [&](Attribute attribute, Text text) {
        if (!text.empty())
            found.set(attribute, AttributeValue::text(std::move(text)));
    };
    set_text(Attribute::Title, first("TITLE"));
    set_text(Attribute::Album, first("ALBUM"));
    set_text(Attribute::Composer, first("COMPOSER"));
    set_text(Attribute::Comment, first("COMMENT"));
    set_text(Attribute::Copyright, first("COPYRIGHT"));
    // Genre goes to MusicalGenre for audio files, as the container genre does above.
    set_text(is_audio ? Attribute::MusicalGenre : Attribute::Genre, first("GENRE"));
    // Artist and performer lists replace what the container gave rather than merging with it.
    if (auto artists = all("ARTIST"); !artists.empty())
        found.set(Attribute::Authors, AttributeValue::texts(std::move(artists)));
    if (auto performers = all("PERFORMER"); !performers.empty())
        found.set(Attribute::Performers, AttributeValue::texts(std::move(performers)));
    set_text(Attribute::Lyricist, first("LYRICIST"));
    set_text(Attribute::Producer, first("PRODUCER"));
    set_text(Attribute::Director, first("DIRECTOR"));
    set_text(Attribute::KeySignature, first("INITIALKEY"));
    set_text(Attribute::Description, first("DESCRIPTION"));
    set_text(Attribute::Rights, first("LICENSE"));
    // These keys merge into the lists already held, so LABEL and PUBLISHER both land in Publishers
    // alongside any container values, without repeats.
    for (auto [key, attribute] : { std::pair { "LABEL", Attribute::Publishers }, std::pair { "PUBLISHER", Attribute::Publishers },
             std::pair { "LANGUAGE", Attribute::Languages }, std::pair { "ENCODEDBY", Attribute::EncodingApplications },
             std::pair { "ENCODING", Attribute::EncodingApplications } }) {
        auto texts = found.texts(attribute);
        for (auto& text : all(key))
            add_unique(texts, std::move(text));
        if (!texts.empty())
            found.set(attribute, AttributeValue::texts(std::move(texts)));
    }
    if (auto bpm = first("BPM"); !bpm.empty()) {
        // strtod reads a leading number: "120.5" gives 120.5, and text with no number gives 0 and
        // is skipped.
        double tempo = std::strtod(utf16_to_utf8(bpm).c_str(), nullptr);
        if (tempo > 0 && std::isfinite(tempo))
            found.set(Attribute::Tempo, AttributeValue::number(tempo));
    }
    // "2019", "2019-05-04": the year leads.
    if (auto date = first("DATE"); date.size() >= 4) {
        int year = 0;
        bool digits = true;
        // The four leading characters must all be digits. year is built either way but used only
        // then, so "2019-05-04" gives 2019 and "May 2019" gives nothing.
        for (size_t i = 0; i < 4; ++i) {
            digits = digits && date[i] >= u'0' && date[i] <= u'9';
            year = year * 10 + (date[i] - u'0');
        }
        if (digits && year > 0)
            found.set(Attribute::RecordingYear, AttributeValue::number(year));
    }
    // "3" or "3/12"
    if (auto track = first("TRACKNUMBER"); !track.empty()) {
        int number = 0;
        // Reads leading digits only: "3/12" gives 3, and text that starts with a non-digit gives
        // 0, which is skipped.
        for (char16_t c : track) {
            if (c < u'0' || c > u'9')
                break;
            number = number * 10 + (c - u'0');
        }
        if (number > 0)
            found.set(Attribute::AudioTrackNumber, AttributeValue::number(number));
    }
}

}

// Non-media types return an empty list without touching either library.
MediaAttributes extract_media(std::string const& path, ContentType const& type)
{
    if (!type.is_media())
        return {};
    initialise_once();
    Collected found;
    read_streams(path, found);
    // Images get only the discoverer's values. TagLib runs for audio and video and is told which
    // one it has, so the genre lands in the right attribute.
    if (type.conforms_to(u"public.audiovisual-content"))
        read_tags(path, type.conforms_to(u"public.audio"), found);
    return found.take();
}

}
