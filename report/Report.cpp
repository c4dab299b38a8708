// Placeholder until the text report lands.
