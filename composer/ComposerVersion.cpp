// The composer library's units come with the composer window.
