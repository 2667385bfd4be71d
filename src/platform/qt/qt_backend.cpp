// Placeholder until the Qt backend lands.
namespace km {}
