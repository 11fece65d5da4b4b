// SDL2 backend (placeholder until the window backend lands).
