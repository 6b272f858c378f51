// The resource library needs one translation unit of its own; the files live in the Qt resource.
