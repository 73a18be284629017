#pragma once
// Line-settings files (".kv3"): the settings of one line set with its brushes and brush details, written to an
// ini-style text file and read back into any line set, of this scene or another.
//
// The file holds the object graph as numbered instances: instance 0 is the line set, then every brush and brush
// detail reachable from it through references, each once, in the order a depth-first walk of the references meets
// them (CollectLineSettingsObjects). Sections, in this order:
//   [Params]               NumInstance = the number of instances
//   [Instance<k>]          SClass_ID ("%u"), Class_ID ("%u %u"), SubInstance<j> = the instance that reference j
//                          holds (for each reference that holds one, in reference order), Name (brushes and details)
//   [Instance<k> PB<j>]    block j's values as the block serialiser writes them (no prefix); no section for a
//                          block that writes nothing
//   [Instance<k> CC<n>]    curve 0 of the instance's n-th curve control, as the curve serialiser writes it
// Values are those at the host's current time. Not in the file: the line set's name, object and material lists and
// file names, node parameters that hold no node, and every texture map.
//
// Reading never trusts the file. The whole file is parsed and checked before the line set is touched: a file that
// cannot be used as a whole (unreadable, no instance count, a count below 1 or above kMaxLineSettingsInstances, a
// promised instance section missing, links that form a cycle) changes nothing and says why. Within a usable file,
// an instance of a class the file may not create (anything but this plug-in's brushes and brush details, decided by
// the ids in the file) or that the host cannot create stays empty, and a link that is out of range, names an empty
// instance or gives a reference something that does not fit it is left out: that reference keeps what it held. A
// value that cannot be read as its parameter's type ("size = banana"), and a block or curve section, or keys of one,
// that a cut-off file lost, leave those values as they were. The rest loads, and what was left out is listed.
// Instance 0 is always the target line set, whatever ids it carries.
//
// What a read changes: the line set's blocks take the file's values (keys the file lacks leave their values), its
// curves the file's points, and each brush slot the file links a new brush, with new details, named as in the file
// (brushes and details shared in the file stay shared); the previous brushes are let go. The line set's changes and
// every link go through the undo system, so the caller's hold makes the read one undo step; the brushes and details
// the read makes are filled before anything links them, so their values need no record: an undo unlinks them, and a
// redo links them again as they were filled.

#include <string>
#include <vector>

class Kvo3Lineset;
class IniHandler;
class MemIniHandler;
class ReferenceTarget;

// More instances than a line set could reach through its slots many times over; a larger count is a corrupt file.
inline constexpr int kMaxLineSettingsInstances = 10000;
// A file larger than this is refused unread (a full line set with all its brushes writes well under 100 kB).
inline constexpr long long kMaxLineSettingsFileBytes = 16ll << 20;

struct LineSettingsResult {
  bool ok = false;
  std::string error;                 // why nothing was written or read, when not ok
  std::vector<std::string> skipped;  // parts of a file that was read and left out, each with its reason
};

// A line set, a brush or a brush detail.
bool IsLineSettingsClass(ReferenceTarget* object);
// Appends object, when it is of such a class and not yet listed, then visits its references in order the same way.
void CollectLineSettingsObjects(std::vector<ReferenceTarget*>& list, ReferenceTarget* object);

// The file's content in memory: written into an empty store, read (checked, then applied) from a loaded one.
// Writing answers false, saying why in *error, when a value could not be stored as it is (a name with a line break,
// which the file format cannot hold); the store then lacks that entry and must not be saved as the line set.
// Any store may take the entries, in the order the format lists them.
bool WriteLineSettings(Kvo3Lineset* lineset, IniHandler& ini, std::string* error = nullptr);
LineSettingsResult ReadLineSettings(Kvo3Lineset* lineset, MemIniHandler& ini);

// Writes the file through a temporary file renamed into place: on failure (also for a line set with a value the
// file cannot hold) the previous file stays as it was.
LineSettingsResult WriteLineSettingsFile(Kvo3Lineset* lineset, const char* path);
// Closes the line set's brush editors, then reads the file into it. The caller holds the undo step and switches the
// macro recorder off.
LineSettingsResult ReadLineSettingsFile(Kvo3Lineset* lineset, const char* path);
