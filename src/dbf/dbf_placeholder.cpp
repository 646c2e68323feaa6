// Placeholder until the table library lands.
