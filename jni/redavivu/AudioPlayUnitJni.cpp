// AudioPlayUnitJni natives
