#pragma once

#include "services/search/AttributeValue.h"
#include "services/search/ContentTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// The attributes the index knows how to answer on Linux, by their names
// without the "kMDItem" prefix. Everything else a predicate may name is
// simply absent from every item.
enum class Attribute : uint8_t {
    // From the file system, for every item.
    FSName,
    DisplayName,
    Path,
    FSSize,
    FSCreationDate,
    FSContentChangeDate,
    ContentCreationDate,
    ContentModificationDate,
    AttributeChangeDate,
    ContentType,
    ContentTypeTree,
    Kind,
    // From the media extractor, for audio, video and image files.
    DurationSeconds,
    PixelWidth,
    PixelHeight,
    PixelCount,
    Codecs,
    MediaTypes,
    TotalBitRate,
    VideoBitRate,
    AudioBitRate,
    AudioChannelCount,
    AudioSampleRate,
    BitsPerSample,
    Title,
    Album,
    Authors,
    Performers,
    Composer,
    Genre,
    MusicalGenre,
    RecordingYear,
    AudioTrackNumber,
    Comment,
    Copyright,
    // From the file's URI, for every item.
    URL,
    // Kept by the index: when it first saw the file (media files).
    DateAdded,
    // The desktop's recently-used list and the file's extended attributes.
    LastUsedDate,
    FinderComment,
    WhereFroms,
    Creator,
    Subject,
    Contributors,
    Coverage,
    OriginalSource,
    // More media tags, and extended attributes that name the same things.
    Description,
    Languages,
    Publishers,
    Rights,
    StarRating,
    EncodingApplications,
    Organizations,
    Version,
    RecordingDate,
    Lyricist,
    Producer,
    Director,
    KeySignature,
    Tempo,
    Orientation,
    AcquisitionMake,
    Latitude,
    Longitude,
    Altitude,
    City,
    Country,
    NamedLocation,
    Speed,
    GPSTrack,
    ImageDirection,
    FNumber,
    FocalLength,
    FocalLength35mm,
    ISOSpeed,
    ExposureTimeSeconds,
    ExposureTimeString,
    FlashOnOff,
    ExposureMode,
    ExposureProgram,
    MeteringMode,
    WhiteBalance,
    ResolutionWidthDPI,
    ResolutionHeightDPI,
    ColorSpace,
    Count
};

// "kMDItemDisplayName" for Attribute::DisplayName.
Text const& attribute_name(Attribute attribute);
// The attribute a full name ("kMDItemFSSize") stands for, if the index has it.
std::optional<Attribute> attribute_named(TextView name);

// What the media extractor found in one file, kept in the cache with the
// file's size and change time.
using MediaAttributes = std::vector<std::pair<Attribute, AttributeValue>>;

// What one stat of a file says, and all a rescan compares.
struct FileStat {
    uint64_t size { 0 };
    int64_t modified_ns { 0 };
    int64_t changed_ns { 0 };
    std::optional<int64_t> born_ns;  // only where the file system records it
    uint64_t inode { 0 };
    bool is_folder { false };

    bool same_content(FileStat const& other) const
    {
        return size == other.size && modified_ns == other.modified_ns && inode == other.inode
            && is_folder == other.is_folder;
    }
};

// One file or folder of the index. Immutable: a change makes a new item, so
// result lists can be handed to other threads without locks.
class IndexedItem final : public AttributeSource {
public:
    // `own` holds what the file carries beside its contents (extended
    // attributes, the last-used date); where `media` has the same attribute,
    // the file's own tags win.
    IndexedItem(std::string path, FileStat const& stat, ContentType const& type,
        std::shared_ptr<MediaAttributes const> media, MediaAttributes own = {});

    std::string const& path() const { return m_path; }  // bytes, as the file system has them
    Text const& display_name() const { return m_name.as_text(); }
    FileStat const& stat() const { return m_stat; }
    ContentType const& content_type() const { return *m_type; }
    std::shared_ptr<MediaAttributes const> const& media() const { return m_media; }

    AttributeValue const* attribute(TextView name) const override;
    AttributeValue const* attribute(Attribute attribute) const;
    // Every attribute the item has, in Attribute order.
    std::vector<Attribute> attributes() const;

private:
    std::string m_path;
    FileStat m_stat;
    ContentType const* m_type;
    std::shared_ptr<MediaAttributes const> m_media;
    MediaAttributes m_own;
    AttributeValue m_name;  // also the display name
    AttributeValue m_path_text;
    AttributeValue m_url;
    AttributeValue m_size;
    AttributeValue m_modified;  // also the content modification date
    AttributeValue m_changed;
    std::optional<AttributeValue> m_born;
    std::optional<AttributeValue> m_content_created;
};

}
