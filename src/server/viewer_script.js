// The viewer script: placeholder until it lands.
