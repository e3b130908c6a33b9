// Where the recorder finds the show's pictures and soundtrack. The show reads
// them from ./data/; the recorder makes ./data/ the folder it chose: the one
// given with --data, else ./data/ where it holds a picture, else the sample
// set installed beside the recorder.
#ifndef TELVO_RECORD_DATA_FOLDER_H
#define TELVO_RECORD_DATA_FOLDER_H

#include <string>

namespace telvo::record {

// Chooses the data folder (`given` is --data's folder, empty without it) and
// changes the working directory so that ./data/ is that folder. DIR given
// may be the folder of pictures itself or a folder with a data/ folder in
// it. False, with a message naming the folders looked in, when none of them
// holds a picture of the show; the working directory is then unchanged.
bool EnterDataFolder(const std::string& given, std::string* chosen, std::string* error);

// The sample set installed with the recorder, found from the recorder's own
// place, so that a moved installation still finds it; empty when that place
// cannot be told.
std::string InstalledSampleSet();

// Removes what EnterDataFolder made to point ./data/ at a folder of another
// name. Safe to call from a signal handler, and more than once.
void RemoveDataLink();

}  // namespace telvo::record

#endif
