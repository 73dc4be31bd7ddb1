// Placeholder until the wipe pattern rules land.
