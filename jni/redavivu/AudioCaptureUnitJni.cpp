// AudioCaptureUnitJni natives
