#include "services/search/MediaExtractor.h"

#include <glib/gstdio.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>

#include <cmath>
#include <mutex>

namespace zentu {

namespace {

// A damaged file is an ordinary thing to meet in a user's folders; the tag
// reader's complaints about one are not worth a log line.
class QuietTagDebug final : public TagLib::DebugListener {
public:
    void printMessage(TagLib::String const&) override { }
};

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

struct DiscovererHolder {
    GstDiscoverer* discoverer { nullptr };
    ~DiscovererHolder()
    {
        if (discoverer)
            g_object_unref(discoverer);
    }
};

GstDiscoverer* thread_discoverer()
{
    thread_local DiscovererHolder holder;
    if (!holder.discoverer)
        holder.discoverer = gst_discoverer_new(k_discover_timeout, nullptr);
    return holder.discoverer;
}

Text text_of(char const* utf8)
{
    Text text;
    utf8_to_utf16(utf8 ? utf8 : "", text);
    return text;
}

Text text_of(TagLib::String const& string) { return text_of(string.to8Bit(true).c_str()); }

class Collected {
public:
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
    void set_positive(Attribute attribute, double number)
    {
        if (number > 0)
            set(attribute, AttributeValue::number(number));
    }
    MediaAttributes take() { return std::move(m_values); }

private:
    MediaAttributes m_values;
};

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

void read_streams(std::string const& path, Collected& found)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    GstDiscovererInfo* info = gst_discoverer_discover_uri(thread_discoverer(), uri, nullptr);
    g_free(uri);
    if (!info)
        return;
    auto result = gst_discoverer_info_get_result(info);
    if (result != GST_DISCOVERER_OK && result != GST_DISCOVERER_MISSING_PLUGINS) {
        gst_discoverer_info_unref(info);
        return;
    }

    std::vector<Text> codecs;
    std::vector<Text> media_types;
    bool is_still_image = false;
    GList* videos = gst_discoverer_info_get_video_streams(info);
    if (videos) {
        auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
        double width = gst_discoverer_video_info_get_width(video);
        double height = gst_discoverer_video_info_get_height(video);
        found.set_positive(Attribute::PixelWidth, width);
        found.set_positive(Attribute::PixelHeight, height);
        found.set_positive(Attribute::PixelCount, width * height);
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
    gst_discoverer_stream_info_list_free(videos);
    gst_discoverer_stream_info_list_free(audios);
    if (!codecs.empty())
        found.set(Attribute::Codecs, AttributeValue::texts(std::move(codecs)));
    if (!media_types.empty())
        found.set(Attribute::MediaTypes, AttributeValue::texts(std::move(media_types)));

    GstClockTime duration = gst_discoverer_info_get_duration(info);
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
        gchar* artist = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_ARTIST, &artist) && artist && *artist)
            found.set(Attribute::Authors, AttributeValue::texts({ text_of(artist) }));
        g_free(artist);
        gchar* genre = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_GENRE, &genre) && genre && *genre)
            found.set(media_types.size() == 1 && media_types[0] == u"Sound" ? Attribute::MusicalGenre : Attribute::Genre,
                AttributeValue::text(text_of(genre)));
        g_free(genre);
        GstDateTime* when = nullptr;
        if (gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &when) && when) {
            if (gst_date_time_has_year(when))
                found.set(Attribute::RecordingYear, AttributeValue::number(gst_date_time_get_year(when)));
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
        if (gst_tag_list_get_uint(tags, GST_TAG_TRACK_NUMBER, &track) && track > 0)
            found.set(Attribute::AudioTrackNumber, AttributeValue::number(track));
    }
    gst_discoverer_info_unref(info);
}

void read_tags(std::string const& path, bool is_audio, Collected& found)
{
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.file())
        return;
    TagLib::PropertyMap properties = file.file()->properties();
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
    auto set_text = [&](Attribute attribute, Text text) {
        if (!text.empty())
            found.set(attribute, AttributeValue::text(std::move(text)));
    };
    set_text(Attribute::Title, first("TITLE"));
    set_text(Attribute::Album, first("ALBUM"));
    set_text(Attribute::Composer, first("COMPOSER"));
    set_text(Attribute::Comment, first("COMMENT"));
    set_text(Attribute::Copyright, first("COPYRIGHT"));
    set_text(is_audio ? Attribute::MusicalGenre : Attribute::Genre, first("GENRE"));
    if (auto artists = all("ARTIST"); !artists.empty())
        found.set(Attribute::Authors, AttributeValue::texts(std::move(artists)));
    if (auto performers = all("PERFORMER"); !performers.empty())
        found.set(Attribute::Performers, AttributeValue::texts(std::move(performers)));
    // "2019", "2019-05-04": the year leads.
    if (auto date = first("DATE"); date.size() >= 4) {
        int year = 0;
        bool digits = true;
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

MediaAttributes extract_media(std::string const& path, ContentType const& type)
{
    if (!type.is_media())
        return {};
    initialise_once();
    Collected found;
    read_streams(path, found);
    if (type.conforms_to(u"public.audiovisual-content"))
        read_tags(path, type.conforms_to(u"public.audio"), found);
    return found.take();
}

}
