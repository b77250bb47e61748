window.siblingScript = 'loaded';
