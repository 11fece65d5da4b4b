// Version and name of the game, shared by the command and the game code.
namespace mir {
extern const char* const kGameName;
const char* const kGameName = "Mirendal";
}  // namespace mir
