// Placeholder until the first computing module lands.
