$object->log('hello');
